#include <gtest/gtest.h>

#include <atomic>

#include <QTemporaryDir>
#include <string>

#include "platform/curl/minisignformat.h"
#include "platform/curl/sodiumverifier.h"
#include "update/minisigntool.h"

namespace {

using tarvo::platform::SignatureCheck;
using tarvo::test::MinisignKey;
using tarvo::test::ReadText;
using tarvo::test::WriteText;

class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
        ASSERT_TRUE(key.make(folder, "good"));
        ASSERT_TRUE(other.make(folder, "other"));
        file = folder + "/program";
        WriteText(file, std::string(3000, 'x') + "new program");
    }

    QTemporaryDir dir;
    std::string folder, file;
    MinisignKey key, other;
    tarvo::platform::curl::SodiumVerifier verifier;
};

// Signatures the real tool made are accepted in both forms, with the key alone or as a
// whole key file; a changed file, a changed trusted comment, another key, and texts that
// are no signature or no key are each told apart.
TEST_F(MinisignTest, VerifiesWhatTheToolSigned) {
    const std::string prehashed = folder + "/prehashed.minisig";
    const std::string legacy = folder + "/legacy.minisig";
    const std::string foreign = folder + "/other.minisig";
    ASSERT_TRUE(key.sign(file, prehashed));
    ASSERT_TRUE(key.sign(file, legacy, true));
    ASSERT_TRUE(other.sign(file, foreign));
    std::string comment = ReadText(prehashed);
    comment.replace(comment.find("trusted comment: test"), 21, "trusted comment: tesT");
    std::string flipped = ReadText(prehashed);
    const std::size_t second = flipped.find('\n') + 20;
    flipped[second] = flipped[second] == 'A' ? 'B' : 'A';

    struct Case {
        const char* name;
        std::string signature;
        std::string publicKey;
        SignatureCheck expected;
    };
    const Case cases[] = {
        {"prehashed", ReadText(prehashed), key.publicLine(), SignatureCheck::Good},
        {"legacy", ReadText(legacy), key.publicLine(), SignatureCheck::Good},
        {"key file", ReadText(prehashed), ReadText(key.publicFile), SignatureCheck::Good},
        {"other key", ReadText(foreign), key.publicLine(), SignatureCheck::OtherKey},
        {"trusted comment changed", comment, key.publicLine(), SignatureCheck::Bad},
        {"signature bytes changed", flipped, key.publicLine(), SignatureCheck::Bad},
        {"not a signature", "<html>Not found</html>", key.publicLine(),
         SignatureCheck::SignatureUnreadable},
        {"empty signature", "", key.publicLine(), SignatureCheck::SignatureUnreadable},
        {"not a key", ReadText(prehashed), "RWQ-not-a-key", SignatureCheck::KeyUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tarvo::platform::SignatureVerdict verdict =
            verifier.verifyFile(file, c.signature, c.publicKey);
        EXPECT_EQ(verdict.check, c.expected);
        // The trusted comment comes only with a good signature.
        EXPECT_EQ(verdict.trustedComment, c.expected == SignatureCheck::Good ? "test" : "");
    }

    // A check told to stop while it reads the file gives up, a good signature or not.
    const std::atomic<bool> stopped{true}, going{false};
    EXPECT_EQ(verifier.verifyFile(file, ReadText(prehashed), key.publicLine(), &going).check,
              SignatureCheck::Good);
    EXPECT_EQ(verifier.verifyFile(file, ReadText(prehashed), key.publicLine(), &stopped).check,
              SignatureCheck::FileUnreadable);

    // The same signatures no longer fit once the file changed by one byte.
    WriteText(file, std::string(3000, 'x') + "new programm");
    EXPECT_EQ(verifier.verifyFile(file, ReadText(prehashed), key.publicLine()).check,
              SignatureCheck::Bad);
    EXPECT_EQ(verifier.verifyFile(file, ReadText(legacy), key.publicLine()).check,
              SignatureCheck::Bad);
    EXPECT_EQ(verifier.verifyFile(folder + "/missing", ReadText(prehashed), key.publicLine()).check,
              SignatureCheck::FileUnreadable);
}

// Base64 as the signature files use it: padding only at the end, nothing else accepted.
TEST(MinisignFormat, DecodesStandardBase64Only) {
    using tarvo::platform::curl::DecodeBase64;
    EXPECT_EQ(DecodeBase64("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
    EXPECT_EQ(DecodeBase64("TWE="), (std::vector<std::uint8_t>{'M', 'a'}));
    EXPECT_EQ(DecodeBase64("TQ=="), (std::vector<std::uint8_t>{'M'}));
    for (const char* bad : {"TWF", "TW=u", "T===", "TWE=TWFu", "TW-u", "TWF\n"})
        EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

}  // namespace
