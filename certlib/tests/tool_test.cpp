// zelksx makes an authority, a console certificate and an agent certificate;
// libksx then finds the console's credentials, the authority's name and its
// certificate, and accepts the agent's certificate as issued by it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "certlib/ksx_crypto.h"
#include "certlib/ksx_interface.h"
#include "shared/byte_order.h"

namespace {

namespace fs = std::filesystem;

// Runs the built zelksx through the shell with its output discarded. Gives the exit code, or -1
// when the program did not exit normally, as on a signal.
int run(const std::string& arguments) {
  const std::string command = std::string(ZELKSX_FILE) + " " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

mode_t modeOf(const fs::path& file) {
  struct stat info {};
  // Keeps only the permission bits, so 0600 compares directly; gives 0 when stat fails, which
  // never matches an expected mode.
  return ::stat(file.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Uses one folder per process id, so runs in different processes do not share one. Anything
    // left from an earlier run is removed first, so each test starts with no authority.
    folder_ = fs::path(::testing::TempDir()) / ("zelksx-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    // The library is loaded by file and its entry points are looked up by name; an ASSERT failing
    // here ends the test before its body runs.
    library_ = dlopen(KSX_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr);
    auto getTable = reinterpret_cast<KsxGetFuncTableFunction>(dlsym(library_, KSX_GET_FUNC_TABLE));
    ASSERT_NE(getTable, nullptr);
    // The library fills the table pointer, and every test below calls through it.
    ASSERT_EQ(getTable(&table_), 0);
    getBlock_ = reinterpret_cast<KsxGetSecureBlockFunction>(dlsym(library_, KSX_GET_SECURE_BLOCK));
    freeBlock_ =
        reinterpret_cast<KsxFreeSecureBlockFunction>(dlsym(library_, KSX_FREE_SECURE_BLOCK));
    getControl_ =
        reinterpret_cast<KsxGetSecurityCtrlFunction>(dlsym(library_, KSX_GET_SECURITY_CTRL));
    ASSERT_TRUE(getBlock_ && freeBlock_ && getControl_);
  }
  void TearDown() override {
    // The library stays loaded: the registry's caches inside it live as
    // long as the process, as they do in zellink's.
    fs::remove_all(folder_);
  }

  fs::path folder_;
  void* library_ = nullptr;
  const KsxFunctionTable* table_ = nullptr;
  KsxGetSecureBlockFunction getBlock_ = nullptr;
  KsxFreeSecureBlockFunction freeBlock_ = nullptr;
  KsxGetSecurityCtrlFunction getControl_ = nullptr;
};

TEST_F(ToolTest, MakesAnAuthorityAndCertificatesTheLibraryAccepts) {
  // The authority must come first, because console and agent read its certificate and key from the
  // same folder.
  ASSERT_EQ(run("authority " + folder_.string() + " \"Test Authority\""), 0);
  ASSERT_EQ(run("console " + folder_.string()), 0);
  ASSERT_EQ(run("agent " + folder_.string() + " PC7"), 0);
  // Private keys are the owner's alone.
  EXPECT_EQ(modeOf(folder_ / "private" / "authority.key"), 0600u);
  EXPECT_EQ(modeOf(folder_ / "console" / "console.key"), 0600u);
  EXPECT_EQ(modeOf(folder_ / "agents" / "PC7.key"), 0600u);

  // getControl_ fills the buffer with the authority name that makeAuthority stored in the
  // registry.
  char name[64] = {};
  ASSERT_EQ(getControl_(KSX_APPLICATION_ID, name, sizeof(name)), 0);
  EXPECT_STREQ(name, "Test Authority");
  EXPECT_EQ(table_->selectApplication(KSX_APPLICATION_ID), 0);
  // An application the tool never set up is refused.
  EXPECT_NE(table_->selectApplication("OTHER"), 0);

  uint8_t* block = nullptr;
  uint32_t length = 0;
  // The block carries the console's certificate and key, found through the credentials values that
  // issueConsole recorded.
  ASSERT_EQ(getBlock_(KSX_APPLICATION_ID, KSX_APPLICATION_CODE, &block, &length), 0);
  ASSERT_GT(length, KSX_SECURE_BLOCK_CERTIFICATE_AT);
  // The test reads the certificate's length at offset 24 and its bytes from offset 28; the key is
  // at the offset stored at 16, with its length stored at 20.
  const uint32_t certificateLength = zel::shared::loadU32(block + 24);
  KsxCertificate console = table_->importCertificate(block + 28, certificateLength);
  ASSERT_NE(console, nullptr);
  KsxKey privateKey = table_->certificateKey(console, block + zel::shared::loadU32(block + 16),
                                             zel::shared::loadU32(block + 20));
  ASSERT_NE(privateKey, nullptr);
  // The digest kind stored at offset 8 is expected to be SHA-256.
  EXPECT_EQ(zel::shared::loadU32(block + 8), KSX_DIGEST_SHA256);
  // The block is freed by the library's own function; console and privateKey stay in use after
  // this.
  freeBlock_(block);

  // Sign with the console's key, verify with its certificate's public key.
  const uint8_t data[] = {1, 2, 3, 4, 5};
  uint8_t* signature = table_->sign(data, sizeof(data), KSX_DIGEST_SHA256, 0, privateKey);
  ASSERT_NE(signature, nullptr);
  KsxKey publicKey = table_->certificateKey(console, nullptr, 0);
  // The signature's first two bytes hold its length and the signature itself follows, hence
  // signature + 2.
  const uint16_t signatureLength = zel::shared::loadU16(signature);
  EXPECT_EQ(table_->verifySignature(data, sizeof(data), signature + 2, signatureLength, publicKey),
            0);
  const uint8_t other[] = {1, 2, 3, 4, 6};
  // Changing one byte of the data must make the same signature fail.
  EXPECT_NE(
      table_->verifySignature(other, sizeof(other), signature + 2, signatureLength, publicKey), 0);
  table_->releaseSignature(signature);

  // The authority is found in its database and vouches for the console and the agent.
  KsxDatabase database = nullptr;
  ASSERT_EQ(table_->openDatabase(KSX_DATABASE_TRUSTED, &database), 0);
  // The authority is looked up by its name in the trusted database; an unknown name gives null.
  KsxCertificate authority = table_->findIssuerCertificate(database, "Test Authority");
  EXPECT_EQ(table_->findIssuerCertificate(database, "Someone Else"), nullptr);
  table_->closeDatabase(database);
  ASSERT_NE(authority, nullptr);
  KsxKey authorityKey = table_->certificateKey(authority, nullptr, 0);
  EXPECT_EQ(table_->verifyCertificate(console, authority, authorityKey), 0);
  // The agent's certificate is in no database, so it is read straight from its file.
  auto agent = zel::certlib::readCertificates(folder_ / "agents" / "PC7.pem");
  ASSERT_EQ(agent.size(), 1u);
  EXPECT_EQ(table_->verifyCertificate(agent.front().get(), authority, authorityKey), 0);
  // A certificate does not vouch for itself unless it is the authority.
  EXPECT_NE(table_->verifyCertificate(agent.front().get(), console, publicKey), 0);

  KsxCertificateInfo* info = table_->certificateInfo(console);
  ASSERT_NE(info, nullptr);
  // The console's issuer is the authority's name, and its validity starts before it ends.
  EXPECT_STREQ(info->issuer, "Test Authority");
  EXPECT_LT(info->validFrom, info->validTo);
  table_->releaseCertificateInfo(info);

  // Every key, certificate and info handed out by the table is released through the table.
  for (void* key : {privateKey, publicKey, authorityKey})
    table_->releaseKey(key);
  table_->releaseCertificate(console);
  table_->releaseCertificate(authority);
}

TEST_F(ToolTest, ExpiredCertificatesAreRefused) {
  ASSERT_EQ(run("authority " + folder_.string() + " Lab"), 0);
  // With -2 days, the end of the certificate's validity lies two days before now.
  ASSERT_EQ(run("agent " + folder_.string() + " OLD -2"), 0);
  auto authority = zel::certlib::readCertificates(folder_ / KSX_DATABASE_TRUSTED / "authority.pem");
  auto agent = zel::certlib::readCertificates(folder_ / "agents" / "OLD.pem");
  ASSERT_EQ(authority.size(), 1u);
  ASSERT_EQ(agent.size(), 1u);
  KsxKey authorityKey = table_->certificateKey(authority.front().get(), nullptr, 0);
  // Even against its own issuer, this certificate is refused.
  EXPECT_NE(table_->verifyCertificate(agent.front().get(), authority.front().get(), authorityKey),
            0);
  table_->releaseKey(authorityKey);
}

TEST_F(ToolTest, WrongUsageFails) {
  // Exit 2 is the usage failure: no command, a command without its folder, or days that are not a
  // number.
  EXPECT_EQ(run(""), 2);
  EXPECT_EQ(run("console"), 2);
  EXPECT_EQ(run("agent " + folder_.string() + " PC7 many"), 2);
  // No authority to issue from.
  EXPECT_EQ(run("agent " + folder_.string() + " PC7"), 1);
}

}  // namespace
