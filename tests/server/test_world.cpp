// The server's collision: the area tree, linking (boxes, leaves, filing, trigger touches), the
// hull picked for brush entities, the pass-entity rules of traces, the look line, and traces in
// and out of solid.
#include "server/world_env.h"

#include <cmath>
#include <vector>

namespace {

using World = WorldEnv;

TEST_F(World, AreaTreeSplitsTheLongerSideFourLevelsDeep) {
    Start();
    EXPECT_EQ(sv_numareanodes, 31);
    const areanode& root = sv_areanodes[0];
    // The world box is square: the first split is on y, halving it.
    EXPECT_EQ(root.axis, 1);
    EXPECT_NEAR(root.dist, 0.5f * (sv.worldmodel->mins.y + sv.worldmodel->maxs.y), 1e-3);
    EXPECT_EQ(root.children[0]->axis, 0);
    int leaves = 0;
    for (int i = 0; i < sv_numareanodes; ++i) leaves += sv_areanodes[i].axis == -1;
    EXPECT_EQ(leaves, 16);
}

TEST_F(World, LinkWidensTheBoxAndFilesWhereItFits) {
    Start();
    edict* item = ED_Alloc();
    item->set_vector(EntityField::Mins, {-16, -16, 0});
    item->set_vector(EntityField::Maxs, {16, 16, 56});
    item->set_float(EntityField::Solid, static_cast<float>(SolidType::Trigger));
    item->set_float(EntityField::Flags, static_cast<float>(EntityFlag::Item));
    SV_LinkEntity(item, false);
    EXPECT_EQ(item->get_vector(EntityField::AbsMin), Vec3(-31, -31, 0));
    EXPECT_EQ(item->get_vector(EntityField::AbsMax), Vec3(31, 31, 56));
    // Straddling the root's split, it stays at the root, in the trigger list.
    EXPECT_EQ(sv_areanodes[0].trigger_edicts.next, &item->area);

    edict* box = Spawn({300, 300, 50}, {-8, -8, -8}, {8, 8, 8}, SolidType::BBox);
    EXPECT_EQ(box->get_vector(EntityField::AbsMin), Vec3(291, 291, 41));
    bool filed_in_leaf = false;
    for (int i = 0; i < sv_numareanodes; ++i)
        if (sv_areanodes[i].axis == -1 && sv_areanodes[i].solid_edicts.next == &box->area)
            filed_in_leaf = true;
    EXPECT_TRUE(filed_in_leaf);

    // Unlinking twice is harmless; a non-solid entity is never filed.
    SV_UnlinkEntity(box);
    SV_UnlinkEntity(box);
    box->set_float(EntityField::Solid, 0);
    SV_LinkEntity(box, false);
    EXPECT_EQ(box->area.prev, nullptr);

    edict* rotated = Door({0, 30, 0});
    EXPECT_GT(rotated->num_leafs, 0);
    rotated->set_float(EntityField::ModelIndex, 300);
    EXPECT_EQ(HostErrorText([&] { SV_LinkEntity(rotated, false); }), "SOLID_BSP with invalid modelindex!\n");
}

// A synthetic world of 300 leaves in a row records only the first 256 for a box over all of them.
TEST_F(World, LeafListStopsAt256) {
    Start();
    constexpr int kLeaves = 300;
    static mplane_t planes[kLeaves];
    static mnode_t nodes[kLeaves];
    static mleaf_t leafs[kLeaves + 2];
    modelslot_t fake = *sv.worldmodel;
    for (int i = 0; i < kLeaves; ++i) {
        planes[i].normal = {1, 0, 0};
        planes[i].dist = static_cast<float>(i);
        planes[i].type = PLANE_X;
        nodes[i].contents = 0;
        nodes[i].plane = &planes[i];
        leafs[i + 1].contents = CONTENTS_EMPTY;
        nodes[i].children[0] = reinterpret_cast<mnode_t*>(&leafs[i + 1]);
        nodes[i].children[1] =
            i + 1 < kLeaves ? &nodes[i + 1] : reinterpret_cast<mnode_t*>(&leafs[kLeaves + 1]);
    }
    leafs[kLeaves + 1].contents = CONTENTS_EMPTY;
    fake.nodes = nodes;
    fake.leafs = leafs;
    modelslot_t* real = sv.worldmodel;
    sv.worldmodel = &fake;
    edict* wide = Spawn({0, 0, 0}, {-10, -1, -1}, {kLeaves + 10, 1, 1}, SolidType::BBox);
    wide->set_float(EntityField::ModelIndex, 3);
    SV_LinkEntity(wide, false);
    sv.worldmodel = real;
    ASSERT_EQ(wide->num_leafs, kMaxEntityLeafs);
    for (int i = 0; i < kMaxEntityLeafs; ++i) ASSERT_EQ(wide->leafnums[i], i);
}

TEST_F(World, TouchRunsTriggerWithEntityGlobalsPutBack) {
    Start();
    edict* trigger = Spawn({0, 0, 24}, {-32, -32, -32}, {32, 32, 32}, SolidType::Trigger);
    trigger->set_int(EntityField::Touch, Function("count_touch"));
    edict* far = Spawn({400, 400, 24}, {-8, -8, -8}, {8, 8, 8}, SolidType::Trigger);
    far->set_int(EntityField::Touch, Function("count_touch"));
    edict* player = Spawn({0, 0, 24}, kPlayerMins, kPlayerMaxs, SolidType::SlideBox);
    EXPECT_EQ(Touches(), 0);  // linking without touching

    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(far);
    sv.time = 5;
    SV_LinkEntity(player, true);
    EXPECT_EQ(Touches(), 1);
    EXPECT_EQ(GlobalEntity(last_self_), trigger);
    EXPECT_EQ(GlobalEntity(last_other_), player);
    EXPECT_EQ(PR_GlobalInt(GlobalWord::Self), EDICT_TO_PROG(far));
    EXPECT_EQ(PR_GlobalFloat(GlobalWord::Time), 5);
}

// A touch that frees the next trigger in the list must neither break the walk nor touch it.
TEST_F(World, TouchThatFreesAnotherTriggerKeepsTheWalkSound) {
    Start();
    edict* first = Spawn({0, 0, 24}, {-32, -32, -32}, {32, 32, 32}, SolidType::Trigger);
    edict* second = Spawn({0, 0, 24}, {-32, -32, -32}, {32, 32, 32}, SolidType::Trigger);
    edict* third = Spawn({0, 0, 24}, {-32, -32, -32}, {32, 32, 32}, SolidType::Trigger);
    first->set_int(EntityField::Touch, Function("free_victim"));
    second->set_int(EntityField::Touch, Function("count_touch"));
    third->set_int(EntityField::Touch, Function("count_touch"));
    world_env_victim = second;
    edict* player = Spawn({0, 0, 24}, kPlayerMins, kPlayerMaxs, SolidType::SlideBox);
    SV_LinkEntity(player, true);
    EXPECT_TRUE(second->free);
    EXPECT_EQ(Touches(), 2);  // first and third
    EXPECT_EQ(GlobalEntity(last_self_), third);
}

// Boxes against a brush entity use the hull that their size picks; a version-29 map's hull 3 is
// hull 1. The door's face is at x -300; a trace along +x stops where that hull puts the face.
TEST_F(World, BrushEntityHullFollowsTheMovingBox) {
    Start();
    edict* door = Door();
    struct Row {
        Vec3 mins, maxs;
        float stop_x;
    };
    const Row rows[] = {
        {{0, 0, 0}, {0, 0, 0}, kDoorX},              // a point: hull 0
        {{-8, -8, 0}, {8, 8, 24}, kDoorX - 16 - 8},  // 16 x 24: hull 3 (= hull 1)
        {{-16, -16, 0}, {16, 16, 56}, kDoorX - 16},  // 32 x 56: hull 1
        {{-32, -32, 0}, {32, 32, 64}, kDoorX - 32},  // 64: hull 2
    };
    for (const Row& row : rows) {
        const tracehit t = SV_ClipToEntity(door, {-450, 0, 8}, row.mins, row.maxs, {-200, 0, 8});
        EXPECT_LT(t.fraction, 1);
        EXPECT_NEAR(t.endpos.x, row.stop_x, 0.1) << row.maxs.x - row.mins.x;
        EXPECT_EQ(t.plane.normal, Vec3(-1, 0, 0));
        EXPECT_EQ(t.ent, door);
    }
    // A brush entity that is not a pusher is put right with a message.
    door->set_float(EntityField::MoveType, 0);
    SV_ClipToEntity(door, {-450, 0, 8}, {}, {}, {-200, 0, 8});
    EXPECT_EQ(door->get_float(EntityField::MoveType), 7);
}

TEST_F(World, PassEntityRulesAndMissileReach) {
    Start();
    struct Row {
        SolidType mover, other;
        bool blocked;
    };
    const Row rows[] = {
        {SolidType::Corpse, SolidType::SlideBox, false}, {SolidType::Corpse, SolidType::Corpse, false},
        {SolidType::SlideBox, SolidType::Corpse, false}, {SolidType::SlideBox, SolidType::SlideBox, true},
        {SolidType::BBox, SolidType::Corpse, true},
    };
    for (const Row& row : rows) {
        edict* mover = Spawn({0, 0, 40}, {-16, -16, -16}, {16, 16, 16}, row.mover);
        edict* other = Spawn({100, 0, 40}, {-16, -16, -16}, {16, 16, 16}, row.other);
        const tracehit t =
            SV_Trace({0, 0, 40}, {-16, -16, -16}, {16, 16, 16}, {200, 0, 40}, TraceType::Normal, mover);
        EXPECT_EQ(t.ent == other, row.blocked)
            << static_cast<int>(row.mover) << " " << static_cast<int>(row.other);
        ED_Release(mover);
        ED_Release(other);
    }

    edict* shooter = Spawn({0, -200, 40}, {}, {}, SolidType::BBox);
    edict* owned = Spawn({100, -200, 40}, {-16, -16, -16}, {16, 16, 16}, SolidType::BBox);
    owned->set_int(EntityField::Owner, EDICT_TO_PROG(shooter));
    EXPECT_EQ(SV_Trace({0, -200, 40}, {}, {}, {200, -200, 40}, TraceType::Normal, shooter).fraction, 1);

    // A monster 14 units beside the path of a point: a missile hits it, a normal trace does not.
    edict* monster = Spawn({100, 200 + 16 + 14, 40}, {-16, -16, -16}, {16, 16, 16}, SolidType::SlideBox);
    monster->set_float(EntityField::Flags, static_cast<float>(EntityFlag::Monster));
    EXPECT_EQ(SV_Trace({0, 200, 40}, {}, {}, {200, 200, 40}, TraceType::Missile, shooter).ent, monster);
    EXPECT_EQ(SV_Trace({0, 200, 40}, {}, {}, {200, 200, 40}, TraceType::Normal, shooter).fraction, 1);
    // Type 1 sees only brush entities.
    edict* door = Door();
    EXPECT_EQ(SV_Trace({100, 200, 40}, {}, {}, {100, 260, 40}, TraceType::NoMonsters, shooter).fraction, 1);
    EXPECT_EQ(SV_Trace({-450, 0, 8}, {}, {}, {-200, 0, 8}, TraceType::NoMonsters, shooter).ent, door);
}

// The look line of the client's macros passes over the looker and what it owns, but only for
// the number of an entity in use past the world.
TEST_F(World, LookLinePassesOverTheLookerOnlyAndNamesWhatItHits) {
    Start();
    edict* looker = Spawn({0, 0, 40}, {-16, -16, -16}, {16, 16, 16}, SolidType::SlideBox);
    edict* owned = Spawn({100, 0, 40}, {-16, -16, -16}, {16, 16, 16}, SolidType::SlideBox);
    owned->set_int(EntityField::Owner, EDICT_TO_PROG(looker));
    owned->set_int(EntityField::ClassName, PR_SetString("monster_target"));
    const int number = NUM_FOR_EDICT(looker);
    struct Row {
        int pass;
        const edict* hit;
        float stop_x;
    };
    const Row rows[] = {
        {number, EDICT_NUM(0), kRoomHalf}, {0, owned, 84}, {-1, owned, 84}, {pr_edicts.count, owned, 84}};
    for (const Row& row : rows) {
        Vec3 stop;
        EXPECT_EQ(SV_TraceLine({0, 0, 40}, {600, 0, 40}, row.pass, &stop), row.hit) << row.pass;
        EXPECT_NEAR(stop.x, row.stop_x, 0.1) << row.pass;
    }
    Vec3 stop;
    EXPECT_STREQ(SV_EntityClassName(SV_TraceLine({0, 0, 40}, {600, 0, 40}, 0, &stop)), "monster_target");
    // Passing over the world would pass over every entity without an owner.
    edict* stranger = Spawn({100, 100, 40}, {-16, -16, -16}, {16, 16, 16}, SolidType::SlideBox);
    EXPECT_EQ(SV_TraceLine({0, 100, 40}, {600, 100, 40}, 0, &stop), stranger);
}

TEST_F(World, TracesIntoAndOutOfSolid) {
    Start();
    // Starting inside the low step.
    const tracehit inside = SV_Trace({150, -300, 5}, {}, {}, {150, -300, 10}, TraceType::Normal, nullptr);
    EXPECT_TRUE(inside.startsolid);
    EXPECT_TRUE(inside.allsolid);
    // From the air down into the step: stops above its top, the plane faces up.
    const tracehit down = SV_Trace({150, -300, 100}, {}, {}, {150, -300, 5}, TraceType::Normal, nullptr);
    EXPECT_FALSE(down.startsolid);
    EXPECT_LT(down.fraction, 1);
    EXPECT_NEAR(down.endpos.z, kLowStepTop, 0.05);
    EXPECT_GE(down.endpos.z, kLowStepTop);
    EXPECT_EQ(down.plane.normal, Vec3(0, 0, 1));
    EXPECT_EQ(down.ent, EDICT_NUM(0));
    // From the side into the step's face.
    const tracehit side = SV_Trace({50, -300, 10}, {}, {}, {150, -300, 10}, TraceType::Normal, nullptr);
    EXPECT_EQ(side.plane.normal, Vec3(-1, 0, 0));
    EXPECT_LT(side.endpos.x, kStepX);

    EXPECT_EQ(SV_WorldPointContents({150, -300, 5}), CONTENTS_SOLID);
    EXPECT_EQ(SV_WorldPointContents({0, 0, 50}), CONTENTS_EMPTY);
    EXPECT_EQ(SV_WorldPointContents({-400, -400, 50}), CONTENTS_WATER);

    edict* stuck = Spawn({150, -300, 30}, kPlayerMins, kPlayerMaxs, SolidType::SlideBox);
    EXPECT_EQ(SV_EntityInSolid(stuck), EDICT_NUM(0));
    stuck->set_vector(EntityField::Origin, {0, 0, 60});
    EXPECT_EQ(SV_EntityInSolid(stuck), nullptr);
}

TEST_F(World, TriggerFoundInASolidListIsAnError) {
    Start();
    edict* odd = Spawn({0, 0, 40}, {-8, -8, -8}, {8, 8, 8}, SolidType::BBox);
    odd->set_float(EntityField::Solid, static_cast<float>(SolidType::Trigger));
    EXPECT_EQ(HostErrorText([] {
                  SV_Trace({-50, 0, 40}, {}, {}, {50, 0, 40}, TraceType::Normal, nullptr);
              }),
              "Trigger in clipping list");
}

}  // namespace
