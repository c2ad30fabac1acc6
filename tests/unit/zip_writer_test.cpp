// The archive writer against outside readers: archives it writes (stored, deflated, encrypted,
// with and without descriptors) are read back by Python's zipfile and by bsdtar, byte for byte;
// the same inputs give the same archive bytes.
#include "tests/fixtures/zip_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The process id separates concurrent runs, and clearing the folder first removes leftovers of an
// earlier process that had the same id.
std::filesystem::path ScratchDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("cx_zip_writer_" + std::string(name) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Output is left visible, so the names of differing entries printed by the Python script reach the
// test log.
int Shell(const std::string& command) {
    return std::system(command.c_str());
}

struct Case {
    const char* name;
    uint16_t method;
    Descriptor descriptor;
    bool encrypted;
    size_t size;
};

// An entry's contents follow from its position, not its name: the seed starts at 1 and rises by
// one per entry, odd seeds giving text-like bytes and even ones random bytes. Moving or inserting
// an entry therefore changes the contents of those after it.
const Case cases[] = {
    {"stored.bin", 0, Descriptor::None, false, 1000},
    {"deflated.txt", 8, Descriptor::None, false, 70000},
    {"empty.txt", 0, Descriptor::None, false, 0},
    {"secret.txt", 8, Descriptor::None, true, 5000},
    {"secret-stored.bin", 0, Descriptor::None, true, 300},
    {"descr-sig.txt", 8, Descriptor::WithSignature, false, 4000},
    {"descr-nosig.txt", 8, Descriptor::WithoutSignature, true, 4000},
    {"docs/sub/readme.txt", 8, Descriptor::None, false, 2000},
};

// The space after the escape matters: a hex escape takes in every hex digit that follows, so
// digits directly behind it would become part of it. The Python script spells the same byte in its
// own bytes literal.
const char* const Password = "Trademark\xAE 2042";

// Builds the archive from nothing but the table above, so a second call can be compared with the
// first byte for byte.
ZipWriter WriteCases() {
    ZipWriter w;
    uint32_t seed = 1;
    for (const Case& c : cases) {
        ZipEntry e;
        e.name = c.name;
        e.data = (seed % 2) ? TextLikeBytes(c.size, seed) : RandomBytes(c.size, seed);
        ++seed;
        e.method = c.method;
        e.descriptor = c.descriptor;
        if (c.encrypted) e.password = Password;
        w.Add(e);
    }
    w.Finish("archive comment");
    return w;
}

TEST(ZipWriter, ArchivesReadBackWithPythonZipfile) {
    auto dir = ScratchDir("python");
    ZipWriter w = WriteCases();
    ASSERT_TRUE(WriteBytesToFile((dir / "a.zip").string(), w.Archive()));
    // Python checks every CRC on read; it prints the names of entries that differ from the
    // expected contents, which we write beside the archive.
    uint32_t seed = 1;
    // Repeats the seed sequence and the odd and even choice of WriteCases; if the two loops drift
    // apart, the expected files no longer match the archive.
    for (const Case& c : cases) {
        Bytes data = (seed % 2) ? TextLikeBytes(c.size, seed) : RandomBytes(c.size, seed);
        ++seed;
        auto path = dir / "expect" / c.name;
        // Needed for docs/sub/readme.txt, whose folders do not exist yet.
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(WriteBytesToFile(path.string(), data));
    }
    // Exit code 0 means all entries match, 1 that one differs or Python raised an error, and 3
    // that the number of entries is not that of the table. The password is passed for each entry,
    // as zipfile uses it only for encrypted ones.
    std::string script = "import zipfile,sys,os\n"
                         "z=zipfile.ZipFile(sys.argv[1])\n"
                         "bad=0\n"
                         "for i in z.infolist():\n"
                         "  d=z.read(i, pwd=b'Trademark\\xae 2042')\n"
                         "  e=open(os.path.join(sys.argv[2],i.filename),'rb').read()\n"
                         "  if d!=e: print('differs',i.filename); bad=1\n"
                         "sys.exit(bad if len(z.infolist())==" +
                         std::to_string(std::size(cases)) + " else 3)\n";
    ASSERT_TRUE(WriteBytesToFile((dir / "check.py").string(), Bytes(script.begin(), script.end())));
    EXPECT_EQ(0, Shell("python3 " + (dir / "check.py").string() + " " + (dir / "a.zip").string() +
                       " " + (dir / "expect").string()));
    std::filesystem::remove_all(dir);
}

TEST(ZipWriter, PlainArchivesExtractWithBsdtar) {
    auto dir = ScratchDir("bsdtar");
    ZipWriter w;
    Bytes text = TextLikeBytes(100000, 7);
    Bytes noise = RandomBytes(3000, 8);
    w.AddDeflated("text.txt", text, 9);
    w.AddStored("noise.bin", noise);
    w.Finish();
    ASSERT_TRUE(WriteBytesToFile((dir / "a.zip").string(), w.Archive()));
    // bsdtar changes into the folder given with -C and does not create it.
    std::filesystem::create_directories(dir / "out");
    ASSERT_EQ(0, Shell("bsdtar -xf " + (dir / "a.zip").string() + " -C " + (dir / "out").string()));
    EXPECT_EQ(text, ReadBytesFromFile((dir / "out" / "text.txt").string()));
    EXPECT_EQ(noise, ReadBytesFromFile((dir / "out" / "noise.bin").string()));
    std::filesystem::remove_all(dir);
}

// The encryption header is derived from the entry, not drawn at random, which keeps archives
// repeatable. It must still change when either the contents or the name change.
TEST(ZipWriter, SameInputsGiveSameBytesAndHeadersDependOnContent) {
    EXPECT_EQ(WriteCases().Archive(), WriteCases().Archive());
    Bytes a = TextLikeBytes(100, 1), b = a;
    // Flipping a single bit keeps the length at 100, so only the content can account for a
    // different header.
    b[50] ^= 1;
    EXPECT_NE(EncryptionHeaderPlain("x", a, 0), EncryptionHeaderPlain("x", b, 0));
    EXPECT_NE(EncryptionHeaderPlain("x", a, 0), EncryptionHeaderPlain("y", a, 0));
}

TEST(ZipWriter, OwnFixedEncoderIsReadByZlib) {
    // Python's zlib inflates our fixed-code streams; the writer's Win32 path depends on them.
    auto dir = ScratchDir("fixed");
    // Three kinds of input, 206000 bytes in all: text-like data with repeats, random bytes with
    // few of them, and a run of 1000 equal bytes, longer than the 258 that one deflate match can
    // cover.
    Bytes data = TextLikeBytes(200000, 3);
    Bytes tail = RandomBytes(5000, 4);
    data.insert(data.end(), tail.begin(), tail.end());
    data.insert(data.end(), 1000, 'z');
    ASSERT_TRUE(WriteBytesToFile((dir / "s.raw").string(), DeflateFixed(data)));
    ASSERT_TRUE(WriteBytesToFile((dir / "s.plain").string(), data));
    // The window value -15 tells zlib to expect a bare deflate stream without header or checksum.
    // The comparison gives the exit code: equal data is False, hence 0, and a difference is 1.
    EXPECT_EQ(0, Shell("python3 -c \"import zlib,sys; a=open(sys.argv[1],'rb').read(); "
                       "b=open(sys.argv[2],'rb').read(); sys.exit(zlib.decompress(a,-15)!=b)\" " +
                       (dir / "s.raw").string() + " " + (dir / "s.plain").string()));
    std::filesystem::remove_all(dir);
}

} // namespace
