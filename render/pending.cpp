// The renderer's placeholders: what a topic of the renderer not built yet owns, with the
// least behaviour its callers need today. Each group names the topic file that will define
// the same names; when that file arrives its placeholders here must go (the link fails on
// the duplicate otherwise).
