// The simulation's placeholders: every function and variable here has the least behaviour its
// callers need until the topic named in its marker is built. When that topic's file defines
// one of them, the stub here goes (the link fails while both exist).
