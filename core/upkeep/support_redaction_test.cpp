#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/upkeep/support_redaction.h"

namespace lumivale {
namespace {

TEST(SupportRedactionTest, TheSettingsKeepTheirShapeWithoutAccountOrChecks) {
  auto masked = nlohmann::json::parse(SupportRedaction::settingsFile(R"({
    "portmarkBaseUrl": "https://auth.example", "email": "ann@example.org", "userId": "u-1",
    "clientSessionId": "mac-1234", "adbEnabled": true,
    "wifiTablets": [{"serial": "LV1-0042", "checkId": "c1", "checkToken": "t0k3n",
                     "accountUserId": "u-1", "lastPort": 5555}]})"));
  EXPECT_EQ(masked["portmarkBaseUrl"], "https://auth.example");
  EXPECT_EQ(masked["email"], "[redacted]");
  EXPECT_EQ(masked["userId"], "[redacted]");
  EXPECT_EQ(masked["clientSessionId"], "[redacted]");
  EXPECT_EQ(masked["adbEnabled"], true);
  EXPECT_EQ(masked["wifiTablets"][0]["serial"], "LV1-0042");
  EXPECT_EQ(masked["wifiTablets"][0]["checkToken"], "[redacted]");
  EXPECT_EQ(masked["wifiTablets"][0]["checkId"], "[redacted]");
  EXPECT_EQ(masked["wifiTablets"][0]["accountUserId"], "[redacted]");
  EXPECT_EQ(masked["wifiTablets"][0]["lastPort"], 5555);

  // A damaged file may hold anything: none of it goes.
  EXPECT_EQ(SupportRedaction::settingsFile("{\"email\": \"ann@example.org\""),
            "config.json is not the settings' JSON, so it was left out\n");
}

TEST(SupportRedactionTest, KnownSecretsGoEverywhereTheyAppearAndTokensByTheirLook) {
  const std::string jwt =
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1LTEiLCJleHAiOjE3OTk5OTk5OTl9.c2lnbmF0dXJlLWJ5dGVz";
  std::string text = "opaque s3ss10n-t0k3n here, and again:s3ss10n-t0k3n\nbearer " + jwt +
                     "\npassword=hunter2hunter2\n";
  auto scrubbed = SupportRedaction::scrubbed(text, {"s3ss10n-t0k3n", ""});
  EXPECT_EQ(scrubbed.find("s3ss10n-t0k3n"), std::string::npos) << scrubbed;
  EXPECT_EQ(scrubbed.find(jwt), std::string::npos) << scrubbed;
  EXPECT_EQ(scrubbed.find("hunter2"), std::string::npos) << scrubbed;
  EXPECT_NE(scrubbed.find("opaque [redacted] here"), std::string::npos) << scrubbed;
}

TEST(SupportRedactionTest, EveryLongEnoughStringOfAJsonDocument) {
  auto found = SupportRedaction::stringsIn(
      R"({"items": [{"text": "a copied sentence", "kind": "text"}, {"text": ["nested value"]}]})",
      8);
  EXPECT_EQ(found, (std::vector<std::string>{"a copied sentence", "nested value"}));
  EXPECT_TRUE(SupportRedaction::stringsIn("not json", 1).empty());
}

}  // namespace
}  // namespace lumivale
