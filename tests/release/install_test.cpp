// cmake --install into a fresh prefix, as a user or a packager runs it: the
// files land where Linux looks for them, and each is what its reader takes.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/release/release_files.h"

namespace {

using release::Quote;

// Paths relative to the install prefix; adding a file to the install means adding it here too. The
// screensaver hack under libexec is left to its own test, since stat follows links and could not
// tell the link from a copy.
const char* const kInstalledFiles[] = {
    "bin/zyk",
    "bin/zyk-capture",
    "share/zyk/ZYK.COM",
    "share/man/man6/zyk.6",
    "share/man/man1/zyk-capture.1",
    "share/applications/" ZYK_APP_ID_TEXT ".desktop",
    "share/metainfo/" ZYK_APP_ID_TEXT ".metainfo.xml",
    "share/xscreensaver/config/zyk.xml",
    "share/icons/hicolor/32x32/apps/zyk.png",
    "share/icons/hicolor/64x64/apps/zyk.png",
    "share/icons/hicolor/128x128/apps/zyk.png",
    "share/icons/hicolor/256x256/apps/zyk.png",
    "share/doc/zyk/copyright",
    "share/doc/zyk/changelog",
};

// The install runs once for the suite and its tests share the result, so a test must leave the
// prefix as it found it.
class Install : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The prefix is a subfolder that this code does not create, so the install has to make it.
        // Its parent, from TempDir, is what the teardown removes.
        prefix_ = new std::string(test::TempDir() + "/prefix");
        const test::Outcome outcome =
            test::RunShell(Quote(ZYK_CMAKE) + " --install " + Quote(ZYK_BUILD_DIR) + " --prefix " + Quote(*prefix_));
        // The outcome is kept, not asserted here, so that SetUp can show the install's output in
        // each test that depends on it.
        install_ = new test::Outcome(outcome);
    }
    static void TearDownTestSuite() {
        // Cutting at the last slash turns /tmp/x/prefix into /tmp/x. This has to come before
        // prefix_ is deleted.
        test::RunShell("rm -rf " + Quote(prefix_->substr(0, prefix_->rfind('/'))));
        delete prefix_;
        delete install_;
    }
    // A fatal failure in SetUp keeps the test's body from running, so no test looks at a prefix
    // that was only partly filled.
    void SetUp() override { ASSERT_EQ(install_->code, 0) << install_->out << install_->err; }
    // Usable only between suite setup and teardown, while prefix_ points to a string. The path
    // comes back unquoted: quote it before putting it in a shell command.
    static std::string Path(const std::string& relative) { return *prefix_ + "/" + relative; }

    static std::string* prefix_;
    static test::Outcome* install_;
};

std::string* Install::prefix_;
test::Outcome* Install::install_;

TEST_F(Install, PutsEveryFileInItsPlace) {
    for (const char* file : kInstalledFiles) EXPECT_TRUE(release::IsRegularFile(Path(file))) << file;
    // A regular file may still lack its execute bit, so the programs' modes are checked apart.
    for (const char* program : {"bin/zyk", "bin/zyk-capture"})
        EXPECT_EQ(access(Path(program).c_str(), X_OK), 0) << program;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binaries into the log.
    EXPECT_TRUE(test::ReadFile(Path("share/zyk/ZYK.COM")) == test::ReadFile(ZYK_DOS_COM));
}

TEST_F(Install, ProgramsFromThePrefixTellTheirVersion) {
    for (const std::string program : {"zyk", "zyk-capture"}) {
        const test::Outcome outcome = test::RunShell(Quote(Path("bin/" + program)) + " --version");
        EXPECT_EQ(outcome.code, 0) << program;
        // The whole output is compared, so an extra line or a missing newline fails as well as a
        // wrong version.
        EXPECT_EQ(outcome.out, program + " " + ZYK_VERSION_TEXT + "\n");
        EXPECT_EQ(outcome.err, "");
    }
}

// A manual page, relative to the prefix, with the name in bin of the program it describes.
struct ManualPage {
    const char* page;
    const char* program;
};

const ManualPage kManualPages[] = {{"share/man/man6/zyk.6", "zyk"}, {"share/man/man1/zyk-capture.1", "zyk-capture"}};

TEST_F(Install, ManualPagesFormatWithoutAWarning) {
    for (const ManualPage& manual : kManualPages) {
        // With -ww groff reports every kind of warning and with -z it prints no formatted text. A
        // warning need not change its exit code, so stderr must be empty too.
        const test::Outcome outcome = test::RunShell("groff -man -ww -z " + Quote(Path(manual.page)));
        EXPECT_EQ(outcome.code, 0) << manual.page;
        EXPECT_EQ(outcome.err, "") << manual.page;
    }
}

// Every option the program's --help names has an entry of its own among the
// manual page's options (a .TP paragraph; the page spells a dash \-).
TEST_F(Install, ManualPagesDescribeEveryOptionOfTheHelp) {
    // The match ends at the first character that is neither a small letter nor a dash, so an
    // option written with =VALUE gives its bare name.
    const std::regex option("--[a-z][a-z-]*");
    for (const ManualPage& manual : kManualPages) {
        const std::string help = test::RunShell(Quote(Path(std::string("bin/") + manual.program)) + " --help").out;
        std::string page = test::ReadFile(Path(manual.page));
        // As a regex this is an escaped backslash and a dash: \-\-help in the page becomes --help,
        // the spelling the help uses.
        page = std::regex_replace(page, std::regex("\\\\-"), "-");
        std::set<std::string> options;
        for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) options.insert(it->str());
        // Without this, a program that printed no help would leave the set empty and the loop
        // below would pass having checked nothing.
        EXPECT_GE(options.size(), 2u) << manual.program;
        for (const std::string& name : options) {
            // The space or newline after the name keeps a longer option, such as --help-all, from
            // passing as the entry for --help. Names hold only letters and dashes, so they need no
            // escaping in the regex.
            const std::regex entry("\\.TP\n\\.BI? " + name + "( |\n)");
            EXPECT_TRUE(std::regex_search(page, entry)) << manual.page << " has no entry for " << name;
        }
    }
}

// An option whose entry says it may be given more than once is taken twice:
// the program, given it twice and then --help, gets as far as the help.
TEST_F(Install, ManualPagesRepeatOnlyOptionsTheProgramsRepeat) {
    // An entry: .TP, the option's line, and the lines up to the next paragraph.
    const std::regex entry("\\.TP\n\\.BI? (--[a-z][a-z-]*)[^\n]*\n((?:[^.\n][^\n]*\n|\\.[^T][^\n]*\n)*)");
    for (const ManualPage& manual : kManualPages) {
        const std::string page = std::regex_replace(test::ReadFile(Path(manual.page)), std::regex("\\\\-"), "-");
        int entries = 0;
        // Entries are counted in the loop's own step, so those that continue passes over count
        // too.
        for (std::sregex_iterator it(page.begin(), page.end(), entry), end; it != end; ++it, ++entries) {
            const std::string name = (*it)[1].str(), text = (*it)[2].str();
            // The phrase must stand unbroken on one line of the page's source to be found.
            if (text.find("more than once") == std::string::npos) continue;
            const std::string program = Quote(Path(std::string("bin/") + manual.program));
            const test::Outcome outcome =
                test::RunShell(program + " " + name + " 1 " + name + " 1 --help </dev/null >/dev/null");
            EXPECT_EQ(outcome.code, 0) << manual.page << " says " << name << " may be given more than once; "
                                       << manual.program << " says: " << outcome.err;
        }
        EXPECT_GE(entries, 2) << manual.page << ": its option entries were not found";
    }
}

TEST_F(Install, DesktopEntryIsValidAndNamesWhatIsInstalled) {
    const std::string entry = Path("share/applications/" ZYK_APP_ID_TEXT ".desktop");
    const test::Outcome outcome = test::RunShell("desktop-file-validate " + Quote(entry));
    // The validator can print remarks and still exit with 0, so both its code and its silence are
    // checked.
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out + outcome.err, "");
    const std::string text = test::ReadFile(entry);
    // The newlines on both sides pin the whole line: TryExec=zyk or Exec=zyk with an argument
    // would not match. Categories ends in a semicolon instead, leaving room for more.
    EXPECT_NE(text.find("\nExec=zyk\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=zyk\n"), std::string::npos);
    EXPECT_NE(text.find("\nTerminal=false\n"), std::string::npos);
    EXPECT_NE(text.find("\nCategories=Game;"), std::string::npos);
}

// Pixels row by row without padding, four bytes each: red, green, blue, alpha.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // In a picture 32 wide, pixel (1, 2) starts at byte (2 * 32 + 1) * 4 = 260. Nothing checks the
    // range, so x and y must lie inside the picture.
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool ReadRgbaPng(const std::string& path, Picture* picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format must be set between the two read calls: PNG_IMAGE_SIZE depends on it, and libpng
    // converts the file's own pixel format to it. A 32x32 icon needs 32 * 32 * 4 = 4096 bytes.
    image.format = PNG_FORMAT_RGBA;
    picture->width = int(image.width);
    picture->height = int(image.height);
    picture->rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr) != 0;
}

// Each icon is a PNG of its folder's size: the emblem in white and greys on a
// transparent ground, its brightest dots full white.
TEST_F(Install, IconsArePngsOfTheirSizes) {
    for (int size : {32, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string file =
            Path("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/zyk.png");
        EXPECT_EQ(test::ReadFile(file).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
        Picture picture;
        ASSERT_TRUE(ReadRgbaPng(file, &picture));
        EXPECT_EQ(picture.width, size);
        EXPECT_EQ(picture.height, size);
        int opaque = 0, white = 0, tinted = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* p = picture.At(x, y);
                if (p[3] == 255) ++opaque;
                if (p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
                // Pixels with zero alpha are passed over, since their colour is never seen.
                if (p[3] && (p[0] != p[1] || p[1] != p[2])) ++tinted;
            }
        }
        EXPECT_EQ(picture.At(0, 0)[3], 0);
        EXPECT_EQ(picture.At(size - 1, size - 1)[3], 0);
        // At size 32 the whole-number divisions give 1024 / 5 = 204 and 1024 / 50 = 20, so at
        // least 205 opaque and 21 white pixels are needed.
        EXPECT_GT(opaque, size * size / 5);
        EXPECT_GT(white, size * size / 50);
        EXPECT_EQ(tinted, 0);
    }
}

// The text between the first <tag ...> and its </tag> after `from`, or "".
std::string Element(const std::string& xml, const std::string& tag, size_t* from) {
    const size_t open = xml.find("<" + tag, *from);
    if (open == std::string::npos) return "";
    const size_t start = xml.find('>', open) + 1, end = xml.find("</" + tag + ">", start);
    if (end == std::string::npos) return "";
    *from = end;
    // The result keeps the opening tag, for ElementText to cut off, and stops before the closing
    // one. By now *from stands at that closing tag, so the next call finds the next element; a
    // miss leaves *from alone.
    return xml.substr(open, end - open);
}

// "<id>name" gives "name". For the "" of a missing element, npos + 1 wraps to 0 and the result is
// "" again.
std::string ElementText(const std::string& element) { return element.substr(element.find('>') + 1); }

// The metainfo passes AppStream's own validator, strictest setting (without
// the network: its placeholder addresses lead nowhere yet), and says what
// the install holds: the desktop entry it launches, the version and day of
// this release, the programs.
TEST_F(Install, MetainfoIsValidAndNamesWhatIsInstalled) {
    const std::string metainfo = Path("share/metainfo/" ZYK_APP_ID_TEXT ".metainfo.xml");
    const test::Outcome outcome = test::RunShell("appstreamcli validate --pedantic --no-net " + Quote(metainfo));
    // 127 is the shell's code for a command it cannot find; this check tells a missing tool from a
    // bad metainfo.
    EXPECT_NE(outcome.code, 127) << "appstreamcli is not installed (apt-get install appstream)";
    EXPECT_EQ(outcome.code, 0) << outcome.out << outcome.err;
    std::cout << "appstreamcli validate --pedantic --no-net:\n" << outcome.out << outcome.err;
    const std::string xml = test::ReadFile(metainfo);
    size_t at = 0;
    EXPECT_EQ(ElementText(Element(xml, "id", &at)), ZYK_APP_ID_TEXT);
    // Searching again from the start makes the order of the two elements in the file unimportant.
    at = 0;
    const std::string launchable = ElementText(Element(xml, "launchable", &at));
    EXPECT_EQ(launchable, ZYK_APP_ID_TEXT ".desktop");
    EXPECT_TRUE(release::IsRegularFile(Path("share/applications/" + launchable))) << launchable;
    EXPECT_NE(xml.find("<release version=\"" ZYK_VERSION_TEXT "\" date=\"" ZYK_RELEASE_DATE_TEXT "\">"),
              std::string::npos);
    for (const char* program : {"zyk", "zyk-capture"})
        EXPECT_NE(xml.find(std::string("<binary>") + program + "</binary>"), std::string::npos) << program;
    EXPECT_NE(xml.find("<content_rating type=\"oars-1.1\"/>"), std::string::npos);
}

// Each screenshot the metainfo names is a file the build made with
// zyk-capture, of the size the metainfo gives, and has a caption.
TEST_F(Install, MetainfoScreenshotsAreTheBuildsOwn) {
    const std::string xml = test::ReadFile(Path("share/metainfo/" ZYK_APP_ID_TEXT ".metainfo.xml"));
    // The groups are width, height and the part of the address after its last slash, which is
    // looked up in the build's screenshots folder instead of being fetched.
    const std::regex image("<image type=\"source\" width=\"([0-9]+)\" height=\"([0-9]+)\">[^<]*/([^/<]+)</image>");
    int shots = 0;
    for (size_t at = 0;;) {
        const std::string screenshot = Element(xml, "screenshot", &at);
        if (screenshot.empty()) break;
        ++shots;
        // This position counts within the one screenshot element, while `at` walks through the
        // whole file.
        size_t inside = 0;
        EXPECT_NE(ElementText(Element(screenshot, "caption", &inside)), "") << screenshot;
        std::smatch match;
        // Fatal, because the lines below read the match's groups.
        ASSERT_TRUE(std::regex_search(screenshot, match, image)) << screenshot;
        const std::string file = std::string(ZYK_BUILD_DIR) + "/screenshots/" + match[3].str();
        Picture picture;
        ASSERT_TRUE(ReadRgbaPng(file, &picture)) << file;
        EXPECT_EQ(picture.width, std::stoi(match[1].str())) << file;
        EXPECT_EQ(picture.height, std::stoi(match[2].str())) << file;
    }
    EXPECT_GE(shots, 1);
}

// The hack where XScreenSaver looks for it is zyk itself, and its settings
// file is well-formed XML that runs it with options zyk takes.
TEST_F(Install, ScreensaverHackIsZykWithItsSettings) {
    const std::string hack = Path("libexec/xscreensaver/zyk");
    char target[4096];
    // readlink adds no terminating zero, so the text is built from the returned length. It gives
    // -1 when the path is missing or no link, which the next check catches.
    const ssize_t length = readlink(hack.c_str(), target, sizeof target - 1);
    ASSERT_GT(length, 0) << hack << " is no link";
    EXPECT_EQ(std::string(target, size_t(length)).front(), '.') << "an absolute link breaks in another prefix";
    // Running through the link also shows that its relative target resolves inside this prefix.
    const test::Outcome version = test::RunShell(Quote(hack) + " --version");
    EXPECT_EQ(version.out, std::string("zyk ") + ZYK_VERSION_TEXT + "\n");
    const std::string settings = Path("share/xscreensaver/config/zyk.xml");
    const test::Outcome lint = test::RunShell("xmllint --noout " + Quote(settings));
    EXPECT_EQ(lint.code, 0) << lint.out << lint.err;
    const std::string xml = test::ReadFile(settings);
    EXPECT_NE(xml.find("<screensaver name=\"zyk\""), std::string::npos);
    const std::string help = test::RunShell(Quote(hack) + " --help").out;
    // Takes the option's name only: a value or placeholder after it in the attribute is left out
    // of the second group.
    const std::regex argument("(arg|arg-set)=\"(--[a-z-]+)");
    int options = 0;
    // The two spaces before and the one after match how the help lists an option, so a name that
    // only begins a longer one does not count.
    for (std::sregex_iterator it(xml.begin(), xml.end(), argument), end; it != end; ++it, ++options)
        EXPECT_NE(help.find("  " + (*it)[2].str() + " "), std::string::npos)
            << (*it)[2].str() << " is no option of zyk";
    EXPECT_NE(xml.find("<command arg=\"--root\"/>"), std::string::npos);
    EXPECT_GE(options, 1);
}

}  // namespace
