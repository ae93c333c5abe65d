// The world the simulated devices share: named quantities.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "sim/bus/world.h"
#include "sim/sim.h"

namespace {

TEST(World, QuantitiesAreFoundByName)
{
    sim::World world;
    EXPECT_FALSE(world.get("zebfoc0.position"));
    EXPECT_EQ(world.get("zebfoc0.position", -1.0), -1.0);
    world.set("zebfoc0.position", 1200);
    world.set("zebfoc1.position", 5);
    world.set("zebfoc0.position", 1250);
    EXPECT_EQ(world.get("zebfoc0.position"), 1250.0);
    EXPECT_EQ(world.get("zebfoc1.position", -1.0), 5.0);
}

// Each thread writes its own name with 1 to 2000 and also reads and writes "shared". The world
// therefore sees concurrent writes to different names and concurrent reads and writes of one name.
struct Publisher {
    sim::World* world;
    std::string name;
    static void run(void* self)
    {
        auto* p = static_cast<Publisher*>(self);
        for (int i = 1; i <= 2000; ++i) {
            p->world->set(p->name, i);
            p->world->get("shared");  // readers beside the writers
            p->world->set("shared", i);
        }
    }
};

// Each thread's last write is 2000, so after all four joins every own name reads 2000. "shared"
// also reads 2000, whatever order the threads' writes land in.
TEST(World, DevicesOnManyThreadsPublishAtOnce)
{
    sim::World world;
    Publisher publishers[4] = {
        {&world, "a.count"}, {&world, "b.count"}, {&world, "c.count"}, {&world, "d.count"}};
    zp::Thread threads[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(threads[i].start(Publisher::run, &publishers[i]));
    for (auto& t : threads)
        ASSERT_TRUE(t.join(zp::wait_forever));
    for (const auto& p : publishers)
        EXPECT_EQ(world.get(p.name), 2000.0) << p.name;
    EXPECT_EQ(world.get("shared"), 2000.0);
}

TEST(World, DescriptionGivesItsFirstQuantities)
{
    // The description's "world" object seeds the first quantities, and set_quantity can add names
    // the description never had.
    ASSERT_TRUE(sim::configure(R"({"world": {"sky.brightness": 19.5, "site.temperature": -4}})"));
    EXPECT_EQ(sim::quantity("sky.brightness"), 19.5);
    EXPECT_EQ(sim::quantity("site.temperature"), -4.0);
    EXPECT_FALSE(sim::quantity("sky.seeing"));
    sim::set_quantity("sky.seeing", 2.5);
    EXPECT_EQ(sim::quantity("sky.seeing"), 2.5);

    // A new description is a new world.
    ASSERT_TRUE(sim::configure("{}"));
    // The second configure starts an empty world, so the described quantities are gone. After
    // sim::disable even the quantity set by hand reads as absent.
    EXPECT_FALSE(sim::quantity("sky.brightness"));
    sim::disable();
    EXPECT_FALSE(sim::quantity("sky.seeing"));
}

}  // namespace
