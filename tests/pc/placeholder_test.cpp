/*
 * Boots a machine and checks that vector 8 is the BIOS timer handler.
 */
#include "support/machine_fixture.h"
TEST(MachineBoot, VectorsPointAtTheBios) {
  test::MachineUnderTest m;
  EXPECT_EQ(m->GetVector(8), m->bios().timer_handler());
}
