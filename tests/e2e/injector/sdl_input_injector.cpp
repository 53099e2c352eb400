// Loaded into the real program through LD_PRELOAD by the end-to-end tests: feeds the input
// written in the file named by KESTRO_TEST_INPUT to the program as system events, one event
// per empty poll of the event queue (the program runs one frame per empty poll).
//
// The file has one step a line:
//     wait N       let N frames pass
//     key NAME     press the key (an SDL scancode name: "`", "Return", "F1"), hold it three
//                  frames, release it
//     hold N NAME  press the key, hold it N frames, release it
//     tap NAME     press the key and release it before the next frame (a press shorter than a
//                  frame: the program sees both events in one poll of its queue)
//     text TEXT    type the text, one character an event
//     mouse DX DY  move the mouse by (DX, DY) pixels: a relative motion event while the
//                  program holds the relative mouse, otherwise the cursor moves from where it
//                  stands (the program reads it back and puts it in the middle again)
//     focus out    the window loses the keyboard focus, as when another window is clicked;
//     focus in     it gets it back
//     resize W H   the window is resized to W x H pixels, as a window manager would
//
// With KESTRO_TEST_KEEP_DRIVERS set, the graphics driver's libraries stay mapped when they are
// closed: the leak check at the program's end can then name them in what they kept (the
// suppressions in tests/lsan.supp go by library name), where an unmapped library's blocks
// have no name at all. The program's own libraries (area library, audio drivers) close as
// always.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Step {
    enum Kind { Wait, Key, Char, Mouse, Focus, Resize } kind;
    int frames = 0;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    char character = 0;
    int dx = 0, dy = 0;
};

std::vector<Step> gSteps;
size_t gNext = 0;
bool gLoaded = false;
int gIdle = 0;
bool gKeyHeld = false;
SDL_Scancode gHeldKey = SDL_SCANCODE_UNKNOWN;

void LoadSteps() {
    gLoaded = true;
    const char* path = std::getenv("KESTRO_TEST_INPUT");
    if (!path) return;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t blank = line.find(' ');
        std::string word = line.substr(0, blank);
        std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        Step step{};
        if (word == "wait") {
            step.kind = Step::Wait;
            step.frames = std::atoi(rest.c_str());
            gSteps.push_back(step);
        } else if (word == "key") {
            step.kind = Step::Key;
            step.scancode = SDL_GetScancodeFromName(rest.c_str());
            step.frames = 3;
            gSteps.push_back(step);
        } else if (word == "hold") {
            step.kind = Step::Key;
            size_t space = rest.find(' ');
            step.frames = std::atoi(rest.substr(0, space).c_str());
            step.scancode = SDL_GetScancodeFromName(space == std::string::npos ? "" : rest.substr(space + 1).c_str());
            gSteps.push_back(step);
        } else if (word == "tap") {
            step.kind = Step::Key;
            step.scancode = SDL_GetScancodeFromName(rest.c_str());
            step.frames = 0;
            gSteps.push_back(step);
        } else if (word == "mouse") {
            step.kind = Step::Mouse;
            std::sscanf(rest.c_str(), "%d %d", &step.dx, &step.dy);
            gSteps.push_back(step);
        } else if (word == "focus") {
            step.kind = Step::Focus;
            step.frames = rest == "in" ? 1 : 0;
            gSteps.push_back(step);
        } else if (word == "resize") {
            step.kind = Step::Resize;
            std::sscanf(rest.c_str(), "%d %d", &step.dx, &step.dy);
            gSteps.push_back(step);
        } else if (word == "text") {
            for (char c : rest) {
                step.kind = Step::Char;
                step.character = c;
                gSteps.push_back(step);
            }
        }
    }
}

void MakeKeyEvent(SDL_Event* event, SDL_Scancode scancode, bool down) {
    std::memset(event, 0, sizeof *event);
    event->type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event->key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event->key.keysym.scancode = scancode;
    event->key.keysym.sym = SDL_GetKeyFromScancode(scancode);
}

// A library of the graphics stack, by the names the leak suppressions use.
bool GraphicsLibrary(void* handle) {
    link_map* map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
    for (const char* name : {"libSDL2", "libEGL", "libGL", "_dri.so", "libgallium", "libLLVM"})
        if (std::strstr(map->l_name, name)) return true;
    return false;
}

} // namespace

extern "C" int dlclose(void* handle) {
    using CloseFn = int (*)(void*);
    static CloseFn real = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "dlclose"));
    static const bool keep = std::getenv("KESTRO_TEST_KEEP_DRIVERS") != nullptr;
    if (keep && GraphicsLibrary(handle)) return 0;
    return real(handle);
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
    using PollFn = int (*)(SDL_Event*);
    static PollFn real = reinterpret_cast<PollFn>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    int got = real(event);
    if (got || !event) return got;
    if (!gLoaded) LoadSteps();
    if (gIdle > 0) {
        --gIdle;
        return 0;
    }
    if (gKeyHeld) {
        gKeyHeld = false;
        MakeKeyEvent(event, gHeldKey, false);
        gIdle = 1;
        return 1;
    }
    if (gNext >= gSteps.size()) return 0;
    const Step& step = gSteps[gNext++];
    switch (step.kind) {
    case Step::Wait:
        gIdle = step.frames;
        return 0;
    case Step::Key:
        MakeKeyEvent(event, step.scancode, true);
        gKeyHeld = true;
        gHeldKey = step.scancode;
        gIdle = step.frames;
        return 1;
    case Step::Mouse: {
        if (SDL_GetRelativeMouseMode()) {
            std::memset(event, 0, sizeof *event);
            event->type = SDL_MOUSEMOTION;
            event->motion.xrel = step.dx;
            event->motion.yrel = step.dy;
            return 1;
        }
        SDL_Window* window = SDL_GetWindowFromID(1);
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        if (window) SDL_WarpMouseInWindow(window, x + step.dx, y + step.dy);
        return 0;
    }
    case Step::Focus: {
        SDL_Window* window = SDL_GetWindowFromID(1);
        std::memset(event, 0, sizeof *event);
        event->type = SDL_WINDOWEVENT;
        event->window.windowID = window ? SDL_GetWindowID(window) : 1;
        event->window.event = step.frames ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        return 1;
    }
    case Step::Resize:
        // The system reports the new size with an event of its own.
        if (SDL_Window* window = SDL_GetWindowFromID(1)) SDL_SetWindowSize(window, step.dx, step.dy);
        return 0;
    case Step::Char:
        std::memset(event, 0, sizeof *event);
        event->type = SDL_TEXTINPUT;
        event->text.text[0] = step.character;
        return 1;
    }
    return 0;
}
