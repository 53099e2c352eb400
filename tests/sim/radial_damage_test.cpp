#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "core/core.h"
#include "net/net.h"
#include "../script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

TEST(RadialDamage, FallsOffLinearlyOutsideTheInnerRadius) {
    struct Case {
        float distance, radius, power, damage;
    };
    const Case cases[] = {
        {0, 800, 100, 100},   {50, 800, 100, 100}, {100, 800, 100, 100}, {450, 800, 100, 50},
        {800, 800, 100, 0},   {801, 800, 100, 0},  {625, 800, 100, 25},  {10, 80, 8, 8},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RadialDamageAt(c.distance, c.radius, c.power), c.damage) << c.distance;
}

// Hooks that record what the explosion hands them.
constexpr const char* kHooks = R"(float pdamage
float pvalue
float pruns
float cdamage
float cindex
float cpushx
float cruns
procedure makeplayerdamage
{
  pdamage = param1
  pvalue = param2
  pruns = pruns + 1
  damage_force = 2
}
procedure makecharacterdamage
{
  cdamage = param1
  cindex = param2
  cpushx = param4
  cruns = cruns + 1
}
)";

class Explosion : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        RunCfg(kHooks);
        HookProcedures.makePlayerDamage = FindProcedure("makeplayerdamage", 0);
        HookProcedures.makeCharacterDamage = FindProcedure("makecharacterdamage", 0);
        ServerPlayers[0] = Player{};
        savedCount = CharacterCount;
        CharacterCount = 0;
        SectorCount = 0;
        ClearGameEvents();
        ClearCharacterPartDamage();
    }
    void TearDown() override {
        ServerPlayers[0] = Player{};
        Characters[0] = Character{};
        CharacterCount = savedCount;
        ClearGameEvents();
        ClearCharacterPartDamage();
        HookProcedures.makePlayerDamage = HookProcedures.makeCharacterDamage = 0;
        ProcedureTest::TearDown();
    }
    // The player stands so that its hit point (feet + 168) lies `d` units along +x of kCentre.
    void PlacePlayer(float d) {
        ServerPlayers[0].position[0] = kCentre.x + d;
        ServerPlayers[0].position[1] = kCentre.y - 168.0f;
        ServerPlayers[0].position[2] = kCentre.z;
        for (float& v : ServerPlayers[0].velocity) v = 0.0f;
    }
    Character& PlaceCharacter(float d) {
        Character& c = Characters[0];
        c = Character{};
        c.aiState = 1;
        c.typeRecord = type.get();
        c.position = {kCentre.x + d, kCentre.y - 168.0f, kCentre.z};
        CharacterCount = 1;
        return c;
    }
    static constexpr Vec3 kCentre = {20000, 500, 20000};
    std::unique_ptr<CharacterType> type = std::make_unique<CharacterType>();
    int32_t savedCount = 0;
};

TEST_F(Explosion, ThePlayerIsHurtByDistanceAndKnockedBackAbovePowerFive) {
    PlacePlayer(450);
    MakeRadialDamage(kCentre, 800, 100, -1, 7);
    EXPECT_EQ(Var("pruns"), 1.0f);
    EXPECT_FLOAT_EQ(Var("pdamage"), 50.0f);
    EXPECT_EQ(Var("pvalue"), 7.0f);
    // Away from the blast, the hook's damage_force 2 doubling it, never down.
    const float vx = ServerPlayers[0].velocity[0];
    const float expected = 450.0f * (50.0f / 3.0f) * 2.0f / std::sqrt(450.0f * 450.0f + 108.0f * 108.0f);
    EXPECT_NEAR(vx, expected, 1e-2f);
    EXPECT_EQ(ServerPlayers[0].velocity[1], 0.0f);
    EXPECT_EQ(Var("damage_force"), 1.0f);  // every explosion puts it back

    PlacePlayer(100);
    MakeRadialDamage(kCentre, 800, 5, -1, 0);
    EXPECT_FLOAT_EQ(Var("pdamage"), 5.0f);
    EXPECT_EQ(ServerPlayers[0].velocity[0], 0.0f);  // power 5 hurts but does not push
    MakeRadialDamage(kCentre, 800, 6, -1, 0);
    EXPECT_GT(ServerPlayers[0].velocity[0], 0.0f);

    PlacePlayer(801);
    MakeRadialDamage(kCentre, 800, 100, -1, 0);
    EXPECT_EQ(Var("pruns"), 3.0f);  // out of reach: the hook did not run
    PlacePlayer(10);
    ServerPlayers[0].stateFlags = kPlayerStateNoDamage;
    MakeRadialDamage(kCentre, 800, 100, -1, 0);
    EXPECT_EQ(Var("pruns"), 3.0f);
    SetVar("damage_force", 4.0f);
    MakeRadialDamage({NAN, 0, 0}, 800, 100, 0, 0);  // a broken centre does nothing else
    EXPECT_EQ(Var("damage_force"), 1.0f);
}

TEST_F(Explosion, CharactersAreHurtWhenTheSwitchAllowsAndLoseFlaggedParts) {
    type->boundWidth = 40.0f;
    PlaceCharacter(450 + 30);  // 0.75 of the radius comes off the distance
    MakeRadialDamage(kCentre, 800, 100, -1, 0);
    EXPECT_EQ(Var("cruns"), 0.0f);  // a negative switch skips the characters
    MakeRadialDamage(kCentre, 800, 100, 0, 0);
    EXPECT_EQ(Var("cruns"), 1.0f);
    EXPECT_FLOAT_EQ(Var("cdamage"), 50.0f);
    EXPECT_EQ(Var("cindex"), 0.0f);
    EXPECT_NEAR(Var("cpushx"), 50.0f / 3.0f, 1e-3f);  // k * dx with k = (D / 3) / |dx|
    EXPECT_EQ(GameEvents.count, 0);                     // no part has a threshold
    EXPECT_EQ(CharacterPartDamage(0, 3), 0);            // trunc(0 + 50/3/480)

    // Part 2 is thrown once its counter (16, 32, 48 with k = 100 / 3 / 2) reaches the type's
    // threshold, at every blast from then on; the blast itself hides nothing on the body.
    type->damagesSepPower[2] = 30.0f;
    PlaceCharacter(2);
    for (int i = 0; i < 3; ++i) MakeRadialDamage(kCentre, 800, 100, 0, 0);
    EXPECT_FALSE(CharacterPartTorn(0, 2));
    EXPECT_EQ(Characters[0].variantBits, 0u);  // no animation variant switched either
    EXPECT_GE(CharacterPartDamage(0, 1), 30);
    ASSERT_EQ(GameEvents.count, 2);
    EXPECT_EQ(GameEvents.events[1].words[7], 2);
    const GameEvent& e = GameEvents.events[0];
    EXPECT_EQ(e.kind, kGameEventBodyPart);
    EXPECT_EQ(e.words[6], 0);
    EXPECT_EQ(e.words[7], 2);
    EXPECT_EQ(std::bit_cast<float>(e.words[0]), kCentre.x + 2);
    EXPECT_GT(std::bit_cast<float>(e.words[4]), 128.0f);  // thrown upward 4 (k + 32)

    Characters[0].aiState = 0;  // out of play: untouched
    MakeRadialDamage(kCentre, 800, 100, 0, 0);
    EXPECT_EQ(Var("cruns"), 4.0f);
}

// The explosion, the scripts' "setdamage" and the drawing share one part mask: the damage bits.
// The scripts set them; a part they have hidden is spared by later blasts.
TEST_F(Explosion, ATornPartIsLostForEveryoneAndALostPartIsSpared) {
    type->damagesSepPower[2] = 30.0f;
    type->damagesSepPower[4] = 30.0f;
    Character& c = PlaceCharacter(2);
    ASSERT_TRUE(SetCharacterDamageBit(0, 4, true));  // lost before the blast, as a script does
    for (int i = 0; i < 2; ++i) MakeRadialDamage(kCentre, 800, 100, 0, 0);
    EXPECT_EQ(c.variantBits, 1u << 4);
    EXPECT_EQ(CharacterPartDamage(0, 4), 0);  // a lost part collects nothing more
    ASSERT_EQ(GameEvents.count, 1);
    EXPECT_EQ(GameEvents.events[0].words[7], 2);
    // The area's part script hides the thrown part: no more throws of it.
    ASSERT_TRUE(SetCharacterDamageBit(0, 2, true));
    MakeRadialDamage(kCentre, 800, 100, 0, 0);
    EXPECT_EQ(GameEvents.count, 1);
    EXPECT_TRUE(CharacterPartLost(0, 2));
    EXPECT_EQ(MeshPartMask(c.variantBits) & (3u << (16 + 2 * 2)), 1u << (16 + 2 * 2));  // drawn as lost
    // Its flying model can still be cut out, once.
    EXPECT_TRUE(TakeCharacterPartCut(0, 2));
    EXPECT_FALSE(TakeCharacterPartCut(0, 2));

    // A script that gives the part back lets the next blasts tear it off again.
    ASSERT_TRUE(SetCharacterDamageBit(0, 2, false));
    c.partDamage[2] = 0;
    for (int i = 0; i < 3; ++i) MakeRadialDamage(kCentre, 800, 100, 0, 0);
    EXPECT_EQ(GameEvents.count, 3);  // at the counter's 32 and 48
}

} // namespace
