// Registration by the registration step (zelregsvr), creation by ProgID from
// the registered library, and the ways creation comes back empty.
#include "platform/components/component_factory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/components/class_registry.h"
#include "platform/components/server_exports.h"
#include "platform/components/tests/registration_step.h"
#include "platform/components/tests/sample_component.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_dir_fixture.h"

namespace zel::components {
namespace {

using testing::ISampleAdder;
using testing::kSampleClassId;
using testing::kSampleProgId;

std::filesystem::path sampleLibrary() {
  return testing::testProgramDirectory() / "components-sample" / "libzelsamplecomp.so";
}

class ComponentFactoryTest : public registry::testing::RegistryDirTest {};

TEST_F(ComponentFactoryTest, TheRegistrationStepRegistersAndUnregisters) {
  ASSERT_EQ(testing::runRegistrationStep({sampleLibrary().string()}), 0);
  EXPECT_TRUE(classKeyOpens(kSampleClassId));
  EXPECT_EQ(serverLibraryOf(kSampleClassId), std::filesystem::canonical(sampleLibrary()));
  EXPECT_EQ(classIdFromProgId(testing::kSampleIndependentProgId), kSampleClassId);

  ASSERT_EQ(testing::runRegistrationStep({"-u", sampleLibrary().string()}), 0);
  EXPECT_FALSE(classKeyOpens(kSampleClassId));
  EXPECT_FALSE(classIdFromProgId(kSampleProgId).has_value());
}

TEST_F(ComponentFactoryTest, TheRegistrationStepReportsWhatItCannotDo) {
  EXPECT_EQ(testing::runRegistrationStep({(scratch_ / "libmissing.so").string()}), 1);
  EXPECT_EQ(testing::runRegistrationStep({}), 2);
}

TEST_F(ComponentFactoryTest, CreatesByProgIdFromTheRegisteredLibrary) {
  ASSERT_EQ(testing::runRegistrationStep({sampleLibrary().string()}), 0);
  {
    ComponentPtr<ISampleAdder> adder = create<ISampleAdder>(kSampleProgId);
    ASSERT_TRUE(adder);
    EXPECT_EQ(adder->Add(2, 40), 42);
    ComponentPtr<ISampleAdder> second = create<ISampleAdder>("ZELSAMPLE.ADDER");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->LiveObjects(), 2);
    second.reset();
    EXPECT_EQ(adder->LiveObjects(), 1);
    ComponentPtr<ISampleAdder> moved = std::move(adder);
    EXPECT_FALSE(adder);  // NOLINT(bugprone-use-after-move): the move empties it
    EXPECT_EQ(moved->Add(1, 1), 2);
  }
}

TEST_F(ComponentFactoryTest, CreationComesBackEmptyWithTheReason) {
  EXPECT_EQ(createByProgId("Nothing.registered.1", ISampleAdder::kInterfaceId).result,
            kClassNotAvailable);
  ASSERT_EQ(testing::runRegistrationStep({sampleLibrary().string()}), 0);

  CreatedObject wrongInterface =
      createByProgId(kSampleProgId, "{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(wrongInterface.result, kNoInterface);
  EXPECT_EQ(wrongInterface.object, nullptr);

  // A registration naming a library that is not there.
  ASSERT_EQ(registry::writeText(registry::Hive::kClassesRoot,
                                std::string("CLSID\\") + kSampleClassId + "\\InprocServer32", "",
                                (scratch_ / "libgone.so").string()),
            registry::Status::kOk);
  EXPECT_EQ(createByProgId(kSampleProgId, ISampleAdder::kInterfaceId).result, kServerNotLoaded);
  EXPECT_FALSE(create<ISampleAdder>(kSampleProgId));
}

}  // namespace
}  // namespace zel::components
