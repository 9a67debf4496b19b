// The seal's building blocks: SHA-256 in both of its forms against the standard's vectors, the
// header check's CRC-32C against its known answer, and what the seal covers and what it does not.
#include "database/record_seal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/crc32c.h"
#include "database/sha256.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

// Known messages go through SHA-256 and CRC-32C first, because the seal tests further down build
// on both. ChooseSha256Form switches the SHA-256 code for the calls that follow, so the tests of
// the two forms set it before hashing and the fixture sets it again afterwards. The seal tests
// start from SealedHeader, change single bytes or fields, and ask SealStateOf for its verdict,
// given the digest of the content. Its answers show an order: the tag first, then the header
// check, then the content's hash.
struct Vector {
  std::string message;
  const char* digest;
};

// FIPS 180-2's examples and the usual extra ones (a message of exactly 55, 56 and 64 bytes puts
// the length into the last block, into a block of its own, and after a full block).
std::vector<Vector> Vectors() {
  // Padding adds at least one byte and an 8-byte length: 55 + 1 + 8 = 64 just fills a block, while
  // 56 makes 65 and needs a second. A million bytes are exactly 15,625 blocks, so there too the
  // padding gets a block of its own.
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
}

// Runs its tests once per form, the form being the test's parameter.
class Sha256FormTest : public ::testing::TestWithParam<Sha256Form> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the portable form is not tested twice
    // under the other one's name.
    if (!ChooseSha256Form(GetParam())) GTEST_SKIP() << "the processor has no SHA instructions";
  }
  // The chosen form outlasts the test, and googletest calls TearDown after a skip too, so later
  // tests hash with the processor's form where there is one.
  void TearDown() override {
    ChooseSha256Form(ProcessorHasSha256Instructions() ? Sha256Form::ProcessorInstructions
                                                      : Sha256Form::Portable);
  }
};

TEST_P(Sha256FormTest, GivesTheStandardsDigests) {
  for (const Vector& v : Vectors()) {
    EXPECT_EQ(Sha256Hex(Sha256Of(v.message.data(), v.message.size())), v.digest)
        << v.message.size() << " bytes";
  }
}

// Fed in pieces of every awkward size, the digest is the one of the whole.
TEST_P(Sha256FormTest, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  const std::string message = PatternBytes(5000, 7);
  const Sha256Digest whole = Sha256Of(message.data(), message.size());
  // Sizes below, at and just above the 64-byte block make pieces end at many different places
  // within a block.
  for (size_t piece : {1, 3, 63, 64, 65, 127, 1000}) {
    Sha256 hash;
    for (size_t at = 0; at < message.size(); at += piece) {
      // The last piece may be shorter: with pieces of 64, 78 of them cover 4992 bytes and 8
      // remain.
      hash.Update(reinterpret_cast<const uint8_t*>(message.data()) + at,
                  std::min(piece, message.size() - at));
    }
    EXPECT_EQ(hash.Finish(), whole) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(BothForms, Sha256FormTest,
                         ::testing::Values(Sha256Form::Portable,
                                           Sha256Form::ProcessorInstructions));

// Covers lengths the list of vectors has no digest for, 0 to 300 bytes, or up to four full blocks
// and 44 bytes. The portable result serves as the reference.
TEST(Sha256Forms, AgreeOnEveryLengthUpToSeveralBlocks) {
  if (!ProcessorHasSha256Instructions()) GTEST_SKIP() << "the processor has no SHA instructions";
  const std::string message = PatternBytes(300, 3);
  for (size_t length = 0; length <= message.size(); ++length) {
    ChooseSha256Form(Sha256Form::Portable);
    const Sha256Digest portable = Sha256Of(message.data(), length);
    ChooseSha256Form(Sha256Form::ProcessorInstructions);
    EXPECT_EQ(Sha256Of(message.data(), length), portable) << length << " bytes";
  }
}

TEST(Crc32c, GivesTheKnownAnswers) {
  const std::string digits = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(digits.data());
  EXPECT_EQ(Crc32c(bytes, digits.size()), 0xE3069283u);
  // Passing the CRC of "1234" as the third argument carries on from there, so "56789" must bring
  // it to the same value as the whole.
  EXPECT_EQ(Crc32c(bytes + 4, 5, Crc32c(bytes, 4)), 0xE3069283u);
  const std::vector<uint8_t> zeros(32, 0), ones(32, 0xFF);
  EXPECT_EQ(Crc32c(zeros.data(), zeros.size()), 0x8A9136AAu);  // RFC 3720's examples
  EXPECT_EQ(Crc32c(ones.data(), ones.size()), 0x62A8AB43u);
}

Sha256Digest DigestOf(const std::string& text) { return Sha256Of(text.data(), text.size()); }

// The FileSize of 5 is the length of "hello". Sealing comes last, since the check covers fields
// that MakeHeader fills in.
FileHeader SealedHeader() {
  FileHeader header = MakeHeader(7, 1, 5, "c:\\docs\\notes.txt");
  SealHeader(header, DigestOf("hello"));
  return header;
}

TEST(RecordSeal, AHeaderWithoutTheTagIsNotSealed) {
  EXPECT_EQ(HeaderSealState(MakeHeader(1, 1, 5)), SealState::NotSealed);
  // Without a tag, the content's digest plays no part in the answer.
  EXPECT_EQ(SealStateOf(MakeHeader(1, 1, 5), DigestOf("hello")), SealState::NotSealed);
}

TEST(RecordSeal, KeepsToItsBytesOfReserved) {
  // Built with the same arguments as SealedHeader, so the two headers can differ only by what
  // SealHeader wrote.
  const FileHeader plain = MakeHeader(7, 1, 5, "c:\\docs\\notes.txt");
  const FileHeader sealed = SealedHeader();
  for (size_t i = 0; i < plain.bytes.size(); ++i) {
    // The range stops before CaseMask: sealing must leave that field alone, although the check
    // covers it.
    const bool inSeal =
        i >= size_t(header_layout::kSealTag.offset) && i < size_t(header_layout::kCaseMask.offset);
    if (!inSeal) EXPECT_EQ(sealed.bytes[i], plain.bytes[i]) << "byte " << i;
  }
  const Seal seal = ReadSeal(sealed);
  EXPECT_TRUE(seal.tagged);
  EXPECT_EQ(seal.version, kSealLayoutVersion);
  EXPECT_EQ(seal.hash, DigestOf("hello"));
  // Computing the check again over the finished header gives the stored value, which is how a
  // later change can be noticed.
  EXPECT_EQ(seal.check, HeaderCheck(sealed));
}

TEST(RecordSeal, JudgesTheContentByItsHash) {
  EXPECT_EQ(SealStateOf(SealedHeader(), DigestOf("hello")), SealState::Intact);
  // One letter differs and the length stays 5, so only the hash can tell the two contents apart.
  EXPECT_EQ(SealStateOf(SealedHeader(), DigestOf("hellp")), SealState::ContentChanged);
}

// A flipped bit anywhere the check covers is a field change; marking, a new description and
// old bytes after a text's NUL are not.
TEST(RecordSeal, NamesAChangeOfEveryCoveredByteAndOfNoOther) {
  const FileHeader sealed = SealedHeader();
  // Gives the position in the header of the NUL ending a text field. The search has no other stop,
  // so the field must hold one.
  const auto nulAfter = [&](header_layout::Field field) {
    int at = field.offset;
    while (sealed.bytes[size_t(at)] != 0) ++at;
    return at;
  };
  struct Case {
    const char* what;
    int offset;
    SealState expected;
  };
  using namespace header_layout;
  // A damaged SealHash counts as FieldsChanged, not ContentChanged, because the check covers the
  // hash and is judged before the content. Damage to the tag is seen earlier still: its version
  // byte gives UnknownLayout, its letters NotSealed.
  const std::vector<Case> cases = {
      {"OriginalPath", kOriginalPath.offset + 3, SealState::FieldsChanged},
      {"OriginalPath's NUL", nulAfter(kOriginalPath), SealState::FieldsChanged},
      {"after OriginalPath's NUL", nulAfter(kOriginalPath) + 1, SealState::Intact},
      {"FileExt", kFileExt.offset, SealState::FieldsChanged},
      {"after FileExt's NUL", nulAfter(kFileExt) + 1, SealState::Intact},
      {"FileSize", kFileSize.offset + 2, SealState::FieldsChanged},
      {"FileDate", kFileDate.offset + 5, SealState::FieldsChanged},
      {"StorageDate", kStorageDate.offset + 1, SealState::FieldsChanged},
      {"FileID", kFileID.offset + 3, SealState::FieldsChanged},
      {"ActiveFlag", kActiveFlag.offset, SealState::Intact},
      {"Description", kDescription.offset + 40, SealState::Intact},
      {"SealHash", kSealHash.offset + 31, SealState::FieldsChanged},
      {"SealCheck", kSealCheck.offset, SealState::FieldsChanged},
      {"CaseMask", kCaseMask.offset + 33, SealState::FieldsChanged},
      {"the tag's version", kSealTag.offset + 3, SealState::UnknownLayout},
      {"the tag's letters", kSealTag.offset, SealState::NotSealed},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the flips from adding up.
    FileHeader header = sealed;
    // Flips one bit. A NUL turns into 4, so the text no longer ends there and the check sees a
    // different field; the byte behind the NUL also changes, but lies outside the text.
    header.bytes[size_t(c.offset)] ^= 0x04;
    EXPECT_EQ(SealStateOf(header, DigestOf("hello")), c.expected) << c.what;
  }
}

// Marking and Edit Description rewrite their fields with the setters every version uses.
TEST(RecordSeal, StaysIntactThroughMarkingAndANewDescription) {
  FileHeader header = SealedHeader();
  header.SetActiveFlag(0);
  // The long text followed by a short one tries whatever the setter may leave behind the new end.
  // Description is outside the check, so neither text matters to the seal.
  header.SetDescription("a much longer description than the file type's own one");
  header.SetDescription("short");
  header.SetActiveFlag(1);
  EXPECT_EQ(SealStateOf(header, DigestOf("hello")), SealState::Intact);
}

}  // namespace
