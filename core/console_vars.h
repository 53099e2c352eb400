// The engine's settings: the plain records the fixed console-variable names are bound to
// (the table of names, kinds and after-set routines belongs to the program: app/). The
// values below hold their start values; they live for the whole run (loading or releasing
// an area keeps them). Readers read the records directly. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kDefaultIntMin = -102400;
constexpr int32_t kDefaultIntMax = 102400;
constexpr float kDefaultFloatMin = -1000000.0f;
constexpr float kDefaultFloatMax = 10000000.0f;

struct DebugVarsRecord {
    int32_t debug = 0;
    int32_t fly = 0;
    int32_t noclip = 0;
    int32_t noscrips = 0;
    int32_t showstats = 0;
    int32_t logstats = 0;
    int32_t priority = 0;
    int32_t showclips = 0;
    float timescale = 1.0f;
    int32_t izorder = 0;
    int32_t network = 0;
    int32_t theMatrixHasYou = 0;
    int32_t showportalproc = 0;
    int32_t checkfiles = 0;
    int32_t dontDetectPlayer = 0;
    int32_t threading = 0;
    int32_t showai = 0;
    int32_t physics = 0;
    int32_t physSleep = 0;
    int32_t nextBirthPlace = 0;
    int32_t d3dGetdcTrick = 0;
    int32_t math = 0;
    int32_t boolMerge = 0;  // cuts add the knife as a visible piece instead of a hole
};

struct GameVarsRecord {
    float pspeedfactorDefault = 0.0f;
    float pspeedfactorLoss = 0.0f;
    float pspeedfactorAirDefault = 0.0f;
    float pspeedfactorAirLoss = 0.0f;
    float pspeedupAccelFactor = 0.0f;
    float pspeeddnAccelFactor = 0.0f;
    float pspeedupAccelLimit = 0.0f;
    float pspeeddnAccelLimit = 0.0f;
    float pspeedJumpAccel = 0.0f;
    float pspeedOverJump = 0.0f;
    float walkspeed = 0.0f;
    float runspeed = 0.0f;
    float jumpforce = 0.0f;
    float jumprunforce = 0.0f;
    float gforce = 0.0f;
    int32_t clientspline = 0;
    int32_t clientfilter = 0;
    int32_t characters = 0;
    int32_t nocharcoll = 0;
    int32_t language = 0;  // accepted; nothing reads it
    int32_t recordfps = 0;
    float swimspeed = 0.0f;
};

struct NetVarsRecord {
    int32_t srmaxoutrate = 0;
    int32_t clmaxoutrate = 0;
    // Console lines from other machines run only while this is on (off by default).
    int32_t remoteconsole = 0;
};

struct AudioVarsRecord {
    int32_t driver = 0;  // 1 the software mixer, 2 the hardware driver, others none
    int32_t reverb = 0;
    int32_t volume = 0;
    int32_t volumeMusic = 0;
};

struct RenderVarsRecord {
    int32_t anisotropic = 0;
    int32_t skipterrain = 0;
    int32_t flora = 1;
    int32_t hints = 0;
    int32_t portalhints = 0;
    int32_t extendportals = 0;
    int32_t portalclip = 0;
    int32_t clipterrain = 0;
    int32_t distantfog = 0;
    int32_t distantfogcolor = 0;  // 0xRRGGBB
    float distantfogstart = 0.0f;
    float distantfogend = 0.0f;
    int32_t skycolor[3] = {0, 0, 0};
    int32_t shadows = 0;
    int32_t realshadows = 0;  // bit 1 sector lights, 2 grid objects, 4 characters
    int32_t volumes = 0;
    int32_t shadowlods = 0;
    int32_t stencil = 0;
    int32_t bits32mode = 0;
    int32_t windowed = 0;
    int32_t forcedfps = 0;
    int32_t crossfadelods = 0;
    int32_t mlods = 0;
    int32_t bitmapping = 0;
    int32_t mdetail = 0;
    int32_t gdetail = 0;
    int32_t view = 36;    // cells of 512 units
    int32_t viewbmp = 12;
    int32_t flares = 0;
    int32_t flaredelay = 0;
    int32_t wpcount = 0;
    float wpnv[3] = {60.0f, -200.0f, 60.0f};
    float wpscale[3] = {1.3f, 1.3f, 1.3f};
    int32_t showlogos = 0;
    int32_t textures = 0;
    int32_t txmaps512 = 0;
    int32_t bits32textures = 0;
    int32_t loadwithdither = 0;
    int32_t mipmapping = 1;
    float mipmapbias = 0.0f;
    int32_t phong = 0;
    int32_t environmental = 0;
    int32_t fur = 0;
    float minfurdist = 0.0f;
    float maxfurdist = 0.0f;
    int32_t consolealpha = 250;
    int32_t showsectors = 0;
    int32_t showitems = 0;
    int32_t skipcharacters = 0;
    int32_t skipsectors = 0;
    int32_t wireframe = 0;
    int32_t alphablend = 0;
    int32_t dynlights = 0;
    int32_t sky = 0;
    int32_t skysphere = 0;
    int32_t skysun = 0;
    int32_t skybox = 0;
    int32_t fastsky = 0;
    int32_t skyplane = 0;
    int32_t subsectors = 0;
    int32_t merge = 0;
    int32_t seffects = 0;
    float windfactor = 1.0f;
    int32_t water = 0;
    int32_t waterreflection = 0;
    int32_t waterenvreflection = 0;
    int32_t waterenvreflectionalpha = 0;
    int32_t waterenvreflectionskyalpha = 0;
    int32_t waterreflectionAlpha = 0;
    int32_t waterreflectionTalpha = 0;
    int32_t waterreflectiontrace = 0;
    int32_t tnl = 0;
    int32_t tnlmodels = 0;
    int32_t tnlcharacters = 0;
    int32_t fx = 0;
    int32_t lockfxupload = 0;
    int32_t vsversion = 0;
    int32_t psversion = 0;
    int32_t maxfxstages = 0;
    int32_t vpclip = 0;  // "rd3d.vpclip"
    float playerscale = 0.0f;
    int32_t hwShadows = 0;
    int32_t gouraud = 0;
    int32_t txcompr = 0;
    int32_t vbuffer = 0;  // "rd3d.vbuffer"
};

struct VideoVarsRecord {
    int32_t sx = 0;
    int32_t sy = 0;
    int32_t fontsizex = 0;
    int32_t fontsizey = 0;
    int32_t gamma = 0;
    int32_t brightness = 0;
    int32_t device = 0;
    int32_t sync = 0;
};

struct CameraVarsRecord {
    int32_t mouseaccel = 0;
    int32_t mousereverse = 0;
    float mousespeed = 0.0f;
    float camdist = 0.0f;
    float camtgpos[3] = {0.0f, 0.0f, 0.0f};
    int32_t mouselook = 0;
    float camlpos[3] = {0.0f, 0.0f, 0.0f};
};

extern DebugVarsRecord DebugVars;
extern GameVarsRecord GameVars;
extern NetVarsRecord NetVars;
extern AudioVarsRecord AudioVars;
extern RenderVarsRecord RenderVars;
extern VideoVarsRecord VideoVars;
extern CameraVarsRecord CameraVars;

constexpr int kLocalPlayerNameSize = 16;
constexpr int kShotPrefixSize = 32;
constexpr int kShotPrefixMaxChars = 15;  // what a shot's file name leaves for the prefix

extern char LocalPlayerName[kLocalPlayerNameSize];  // "pl_name"
extern int32_t BindLock;       // "bindlock", ms
extern float ActionStartTime;  // "a.settime", seconds
extern char ShotNamePrefix[kShotPrefixSize];  // "vd_name"

// The sun: the angle "r.sunbeta" sets and the direction derived from it.
struct SunRecord {
    float sunBeta = 0.0f;  // SunBeta: "r.sunbeta", degrees
    // SunDirection: set from "r.sunbeta"; the start vector is not derived from it.
    float sunDirection[3] = {-2048.0f, 2896.7468f, -2048.0f};
};
extern SunRecord Sun;

// "v.mode": 0 640x480, 1 800x600, 2 1024x768, 3 1280x1024, 4 1600x1200 into "v.sx" and
// "v.sy" (applied at the next device creation); null shows "Video mode: %d".
void SetVideoMode(const char* value);
// "r.sunbeta": stores the angle in degrees and derives the sun's direction; null shows it.
void SetSunBeta(const char* value);
