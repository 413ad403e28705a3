/*
 * Checks how a requested device number and the count of listed devices turn into a choice: no
 * device, the system default, or a position in the list. Each table row feeds one call of
 * ChooseOutputDevice, and a field of the result is compared only where the earlier fields give it
 * a meaning.
 */
#include "music/OutputDevice.h"

#include <gtest/gtest.h>

#include "tests/common/CaseName.h"

namespace {

struct DeviceCase {
  const char* name;
  int device;
  // With 0 listed, number 1 stands for the system default instead of a list entry, and number 2 is
  // already invalid.
  int listed;
  bool valid;
  bool systemDefault;
  // Zero-based while device numbers start at 1, so device 3 of 3 is index 2. In rows that are
  // invalid or expect the default, the 0 is only a filler and is not compared.
  int listIndex;
};

class ChooseOutputDeviceTest : public testing::TestWithParam<DeviceCase> {};

TEST_P(ChooseOutputDeviceTest, MapsDeviceNumbers) {
  const DeviceCase& c = GetParam();
  const auto choice = music::ChooseOutputDevice(c.device, c.listed);
  EXPECT_EQ(choice.valid, c.valid);
  if (!c.valid) return;
  EXPECT_EQ(choice.systemDefault, c.systemDefault);
  if (!c.systemDefault) {
    EXPECT_EQ(choice.listIndex, c.listIndex);
  }
}

INSTANTIATE_TEST_SUITE_P(Numbers, ChooseOutputDeviceTest,
                         testing::Values(DeviceCase{"DefaultOfThree", -1, 3, true, true, 0},
                                         DeviceCase{"DefaultOfNone", -1, 0, true, true, 0},
                                         DeviceCase{"FirstOfThree", 1, 3, true, false, 0},
                                         DeviceCase{"ThirdOfThree", 3, 3, true, false, 2},
                                         DeviceCase{"FourthOfThree", 4, 3, false, false, 0},
                                         DeviceCase{"NoSoundIsNoDevice", 0, 3, false, false, 0},
                                         DeviceCase{"MinusTwo", -2, 3, false, false, 0},
                                         // A driver that lists nothing but opens a default: that is the first device.
                                         DeviceCase{"FirstOfUnlisted", 1, 0, true, true, 0},
                                         DeviceCase{"SecondOfUnlisted", 2, 0, false, false, 0}),
                         CaseName<DeviceCase>);

}  // namespace
