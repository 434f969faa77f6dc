#include "core/settings/log.h"

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings/redaction.h"
#include "core/settings/testing/temporary_settings_folder.h"

namespace lumivale {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* jwt =
    "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTcifQ.c2lnbmF0dXJlLWJ5dGVzLWhlcmU";

TEST(RedactionTest, MasksCredentialsTokensAndSecretValues) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Authorization: Bearer abc.DEF-123_~+/=", "Authorization: Bearer [redacted]"},
      {"authorization: basic dXNlcjpwdw==", "authorization: basic [redacted]"},
      {std::string("session ") + jwt + " refreshed", "session [redacted] refreshed"},
      {"GET /cb?code=1&access_token=s3cr3t&state=x",
       "GET /cb?code=1&access_token=[redacted]&state=x"},
      {R"({"refreshToken": "r-1", "email": "a@b.example"})",
       R"({"refreshToken": "[redacted]", "email": "a@b.example"})"},
      {R"({"checkToken":"t-9","checkId":"c-1"})", R"({"checkToken":"[redacted]","checkId":"c-1"})"},
      {"password=hunter2; client_secret: xyz", "password=[redacted]; client_secret: [redacted]"},
      {"api_key=k1 apikey=k2", "api_key=[redacted] apikey=[redacted]"},
  };
  for (const auto& testCase : cases)
    EXPECT_EQ(redactSecrets(testCase.text), testCase.expected);
}

TEST(RedactionTest, LeavesOrdinaryTextAlone) {
  for (const char* text : {"adb -s 192.168.1.20:37000 shell settings get system screen_brightness",
                           "tablet LV1A00042 is ready", "the token was refused",
                           "config.json could not be read: \"lastPort\" is missing"}) {
    EXPECT_EQ(redactSecrets(text), text);
  }
}

TEST(LogTest, TheLogFolderFollowsTheSettingsUnlessChosen) {
  testing::TemporarySettingsFolder settings;
  {
    testing::ScopedEnvironment chosen("LUMIVALE_LOG_DIR", "relative/logs");
    EXPECT_EQ(logDirectory(), settings.path() / "logs");
  }
  testing::ScopedEnvironment chosen("LUMIVALE_LOG_DIR", "/var/tmp/lumivale-logs");
  EXPECT_EQ(logDirectory(), "/var/tmp/lumivale-logs");
}

TEST(LogTest, SecretsNeverReachTheLogFile) {
  testing::TemporaryFolder folder;
  testing::ScopedEnvironment chosen("LUMIVALE_LOG_DIR", folder.path().string());
  logInfo("signed in with Bearer {} as {}", jwt, "user-7");

  std::ifstream in(folder.path() / "lumivale.log");
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_THAT(content.str(), HasSubstr("info: signed in with Bearer [redacted] as user-7\n"));
  EXPECT_THAT(content.str(), Not(HasSubstr("eyJ")));
}

}  // namespace
}  // namespace lumivale
