// Registrations written into HKCR and read back as the host reads them.
#include "platform/components/class_registry.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_dir_fixture.h"

namespace zel::components {
namespace {

using registry::Hive;
using registry::Status;

constexpr const char* kClassId = "{D168EA3D-A5AC-11D2-A94B-00C04F72C145}";

ClassRegistration sessinfoLike() {
  return ClassRegistration{
      .classId = kClassId,
      .className = "sessinfo Class",
      .progId = "Zelstats.sessinfo.1",
      .versionIndependentProgId = "Zelstats.sessinfo",
      .control = true,
      .insertable = true,
      .programmable = true,
      .toolboxBitmap = 101,
      .miscStatus = 131473,
      .typeLibrary = TypeLibraryRegistration{"{03BCC6B3-A4DF-11D2-A94B-00C04F72C145}", "1.0",
                                             "zelstats 1.0 Type Library"},
  };
}

std::string text(std::string_view key, std::string_view name = "") {
  return registry::readText(Hive::kClassesRoot, key, name).value_or("<none>");
}

bool keyOpens(std::string_view key) {
  return registry::Key::open(Hive::kClassesRoot, key).has_value();
}

class ClassRegistryTest : public registry::testing::RegistryDirTest {};

TEST_F(ClassRegistryTest, ClassIdsHaveTheRegistryForm) {
  EXPECT_TRUE(isClassId(kClassId));
  EXPECT_TRUE(isClassId("{d168ea3d-a5ac-11d2-a94b-00c04f72c145}"));
  EXPECT_FALSE(isClassId("D168EA3D-A5AC-11D2-A94B-00C04F72C145"));
  EXPECT_FALSE(isClassId("{D168EA3D-A5AC-11D2-A94B-00C04F72C14G}"));
  EXPECT_FALSE(isClassId("{D168EA3DA-5AC-11D2-A94B-00C04F72C145}"));
  EXPECT_FALSE(isClassId(""));
  EXPECT_TRUE(sameClassId(kClassId, "{d168ea3d-a5ac-11d2-a94b-00c04f72c145}"));
  EXPECT_FALSE(sameClassId(kClassId, "{D168EA3C-A5AC-11D2-A94B-00C04F72C145}"));
}

TEST_F(ClassRegistryTest, RegistrationWritesTheClassProgIdsAndTypeLibrary) {
  EXPECT_FALSE(classKeyOpens(kClassId));
  ASSERT_EQ(registerClass(sessinfoLike(), "/opt/zel/libzelstats.so"), Status::kOk);

  EXPECT_TRUE(classKeyOpens(kClassId));
  EXPECT_TRUE(classKeyOpens("{d168ea3d-a5ac-11d2-a94b-00c04f72c145}")) << "any case";
  const std::string key = std::string("CLSID\\") + kClassId;
  EXPECT_EQ(text(key), "sessinfo Class");
  EXPECT_EQ(text(key + "\\InprocServer32"), "/opt/zel/libzelstats.so");
  EXPECT_EQ(text(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(text(key + "\\ProgID"), "Zelstats.sessinfo.1");
  EXPECT_EQ(text(key + "\\VersionIndependentProgID"), "Zelstats.sessinfo");
  EXPECT_TRUE(keyOpens(key + "\\Control"));
  EXPECT_TRUE(keyOpens(key + "\\Insertable"));
  EXPECT_TRUE(keyOpens(key + "\\Programmable"));
  EXPECT_EQ(text(key + "\\ToolboxBitmap32"), "/opt/zel/libzelstats.so, 101");
  EXPECT_EQ(text(key + "\\MiscStatus\\1"), "131473");
  EXPECT_EQ(text(key + "\\TypeLib"), "{03BCC6B3-A4DF-11D2-A94B-00C04F72C145}");
  EXPECT_EQ(text("TypeLib\\{03BCC6B3-A4DF-11D2-A94B-00C04F72C145}\\1.0"),
            "zelstats 1.0 Type Library");
  EXPECT_EQ(text("Zelstats.sessinfo.1\\CLSID"), kClassId);
  EXPECT_EQ(text("Zelstats.sessinfo\\CurVer"), "Zelstats.sessinfo.1");

  EXPECT_EQ(classIdFromProgId("Zelstats.SessInfo.1"), kClassId) << "ProgIDs ignore case";
  EXPECT_EQ(serverLibraryOf(kClassId), std::filesystem::path("/opt/zel/libzelstats.so"));
}

TEST_F(ClassRegistryTest, AVersionIndependentProgIdFollowsCurVer) {
  ASSERT_EQ(registerClass(sessinfoLike(), "/opt/zel/libzelstats.so"), Status::kOk);
  ASSERT_EQ(registry::deleteKey(Hive::kClassesRoot, "Zelstats.sessinfo\\CLSID"), Status::kOk);
  EXPECT_EQ(classIdFromProgId("Zelstats.sessinfo"), kClassId);
  // A CurVer naming itself leads nowhere rather than round in circles.
  ASSERT_EQ(
      registry::writeText(Hive::kClassesRoot, "Zelstats.sessinfo\\CurVer", "", "Zelstats.sessinfo"),
      Status::kOk);
  EXPECT_EQ(classIdFromProgId("Zelstats.sessinfo"), std::nullopt);
  EXPECT_EQ(classIdFromProgId("Nothing.here.1"), std::nullopt);
  EXPECT_EQ(classIdFromProgId(""), std::nullopt);
}

TEST_F(ClassRegistryTest, ARegistrationReplacesThePreviousOneWhole) {
  ASSERT_EQ(registerClass(sessinfoLike(), "/old/libzelstats.so"), Status::kOk);
  ClassRegistration plain = sessinfoLike();
  plain.programmable = false;
  plain.toolboxBitmap.reset();
  ASSERT_EQ(registerClass(plain, "/new/libzelstats.so"), Status::kOk);
  const std::string key = std::string("CLSID\\") + kClassId;
  EXPECT_FALSE(keyOpens(key + "\\Programmable"));
  EXPECT_FALSE(keyOpens(key + "\\ToolboxBitmap32"));
  EXPECT_EQ(serverLibraryOf(kClassId), std::filesystem::path("/new/libzelstats.so"));
}

TEST_F(ClassRegistryTest, UnregistrationRemovesWhatRegistrationWrote) {
  ASSERT_EQ(registerClass(sessinfoLike(), "/opt/zel/libzelstats.so"), Status::kOk);
  ASSERT_EQ(unregisterClass(sessinfoLike()), Status::kOk);
  EXPECT_FALSE(classKeyOpens(kClassId));
  EXPECT_FALSE(keyOpens("Zelstats.sessinfo.1"));
  EXPECT_FALSE(keyOpens("Zelstats.sessinfo"));
  EXPECT_FALSE(keyOpens("TypeLib\\{03BCC6B3-A4DF-11D2-A94B-00C04F72C145}"));
  EXPECT_EQ(unregisterClass(sessinfoLike()), Status::kOk) << "nothing left is no failure";
}

TEST_F(ClassRegistryTest, MalformedRegistrationsWriteNothing) {
  ClassRegistration bad = sessinfoLike();
  bad.classId = "D168EA3D";
  EXPECT_EQ(registerClass(bad, "/opt/zel/libzelstats.so"), Status::kInvalidArgument);
  EXPECT_EQ(registerClass(sessinfoLike(), "relative/libzelstats.so"), Status::kInvalidArgument);
  ClassRegistration badLibrary = sessinfoLike();
  badLibrary.typeLibrary->id = "{nope}";
  EXPECT_EQ(registerClass(badLibrary, "/opt/zel/libzelstats.so"), Status::kInvalidArgument);
  EXPECT_FALSE(keyOpens("CLSID"));
  EXPECT_FALSE(keyOpens("Zelstats.sessinfo.1"));
}

}  // namespace
}  // namespace zel::components
