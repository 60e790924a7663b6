// The EXIT STATUS section of each manual page against its program: every
// code a page documents is brought about by a run of the program, and the run
// ends with the code the page gives for that case. The codes are read from
// the pages themselves, so that a page and its program cannot drift apart.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramResult;
using testsupport::ReadFileBytes;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

const std::map<std::string, std::string> kPrograms = {{"tarvop", TARVOP},
                                                      {"dunrelp", DUNRELP},
                                                      {"pemsap", PEMSAP},
                                                      {"kolvinp", KOLVINP},
                                                      {"mkuserbase", MKUSERBASE}};

// ---- The pages -------------------------------------------------------------------

// One documented code: a ".TP" entry whose tag is ".B <code>", and its text.
struct ExitEntry {
    int code;
    std::string text;
};

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// A line of a page as it reads: a font macro's name dropped (the alternating
// ones, such as .BR, join their words), other requests dropped whole, font
// changes and \c removed, \- read as -.
std::string PlainText(const std::string& line) {
    std::string text = line;
    if (StartsWith(line, ".")) {
        std::istringstream words(line);
        std::string macro;
        words >> macro;
        std::vector<std::string> parts;
        for (std::string word; words >> word;) parts.push_back(word);
        const bool alternating = macro.size() == 3 && macro != ".TP" && macro != ".SH";
        if (macro != ".B" && macro != ".I" && !alternating) return {};
        text.clear();
        for (const std::string& part : parts) {
            if (!text.empty() && !alternating) text += ' ';
            text += part;
        }
        ReplaceAll(text, "\"", "");
    }
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP", "\\c"}) ReplaceAll(text, font, "");
    ReplaceAll(text, "\\-", "-");
    ReplaceAll(text, "\\e", "\\");
    return text;
}

// The entries of the page's EXIT STATUS section, in order.
std::vector<ExitEntry> ExitStatusOf(const std::string& program) {
    std::ifstream page(std::string(MAN_DIR) + "/" + program + ".1");
    std::vector<ExitEntry> entries;
    bool in_section = false;
    bool in_entry = false;
    bool tag_next = false;
    for (std::string line; std::getline(page, line);) {
        if (StartsWith(line, ".SH")) {
            in_section = line.find("EXIT STATUS") != std::string::npos;
            in_entry = false;
            continue;
        }
        if (!in_section) continue;
        if (line == ".TP") {
            tag_next = true;
            in_entry = false;
            continue;
        }
        if (StartsWith(line, ".PP")) {
            in_entry = false;
            continue;
        }
        if (tag_next) {
            tag_next = false;
            const std::string tag = PlainText(line);
            if (StartsWith(line, ".B ") && !tag.empty() &&
                tag.find_first_not_of("0123456789") == std::string::npos) {
                entries.push_back({std::stoi(tag), {}});
                in_entry = true;
            }
            continue;
        }
        if (!in_entry) continue;
        const std::string text = PlainText(line);
        if (text.empty()) continue;
        std::string& entry = entries.back().text;
        if (!entry.empty()) entry += ' ';
        entry += text;
    }
    return entries;
}

// ---- The cases -------------------------------------------------------------------

enum class Base {
    kEmpty,                  // an empty directory
    kSample,                 // a sample base of 20 users (mkuserbase)
    kNoUserFile,             // the sample without USER.BBS
    kNoDescriptions,         // without USER.EXT
    kNoLastUser,             // without LASTUSER.BBS
    kDescriptionsDirectory,  // USER.EXT a directory: there, but it cannot be opened
    kRebuildBlocked,         // USER.E$T a directory: the rebuild cannot write it
    kTooManyUsers,           // a user file of 8193 records
};

struct ExitCase {
    std::string program;
    // Words of the page's entry that documents this case; the code of that
    // entry is the code the run must end with.
    std::string phrase;
    Base base;
    // "{dir}" stands for the base's directory (ending in '/').
    std::vector<std::string> args;
    // The way it runs: with no terminal (as from cron), or on a terminal of
    // its own; `without_type` takes TERM away.
    bool on_terminal = false;
    bool without_type = false;
};

const std::vector<ExitCase> kCases = {
    // Without a terminal the unattended run needs no terminal type.
    {"tarvop",
     "the end of an unattended run",
     Base::kSample,
     {"-P", "-U{dir}", "-C{dir}T.CFG"},
     false,
     true},
    {"tarvop", "The help text was shown", Base::kSample, {"-?"}},
    {"tarvop",
     "the terminal cannot be used",
     Base::kSample,
     {"-U{dir}", "-C{dir}T.CFG"},
     true,
     true},
    {"tarvop",
     "the user file is missing in an unattended run",
     Base::kEmpty,
     {"-P", "-U{dir}", "-C{dir}T.CFG"}},
    {"tarvop", "more than 8192 records", Base::kTooManyUsers, {"-P", "-U{dir}", "-C{dir}T.CFG"}},

    {"dunrelp", "Normal Exit", Base::kSample, {"-U{dir}"}},
    {"dunrelp", "also after -?", Base::kSample, {"-?"}},
    {"dunrelp", "an unknown switch", Base::kSample, {"-U{dir}", "-Q"}},
    {"dunrelp", "an argument without", Base::kSample, {"{dir}"}},
    {"dunrelp", "USER.EXT cannot be opened", Base::kNoDescriptions, {"-U{dir}"}},
    {"dunrelp", "USER.BBS cannot be opened", Base::kNoUserFile, {"-U{dir}"}},
    {"dunrelp",
     "the report cannot be written",
     Base::kSample,
     {"-U{dir}", "-E", "-F{dir}missing/REPORT.TXT"}},
    {"dunrelp", "or names USER.BBS", Base::kSample, {"-U{dir}", "-E", "-F{dir}USER.BBS"}},
    {"dunrelp", "the new descriptions file cannot be written", Base::kRebuildBlocked, {"-U{dir}"}},
    {"dunrelp", "Access.Ctl file not usable", Base::kSample, {"-U{dir}", "-A{dir}none.ctl"}},

    {"pemsap", "without arguments", Base::kSample, {}},
    {"pemsap", "also after -?", Base::kSample, {"-U{dir}", "-?"}},
    {"pemsap", "when there was nothing to store", Base::kSample, {"-U{dir}", "-R9999"}},
    {"pemsap", "Bad command line", Base::kSample, {"-U{dir}", "-R1", "-Q"}},
    {"pemsap",
     "USER.EXT exists but cannot be opened",
     Base::kDescriptionsDirectory,
     {"-U{dir}", "-R1"}},
    {"pemsap", "User.Bbs file not found", Base::kNoUserFile, {"-U{dir}", "-R1"}},
    {"pemsap", "LASTUSER file cannot be opened", Base::kNoLastUser, {"-U{dir}", "-R1"}},
    {"pemsap", "Missing record number", Base::kSample, {"-U{dir}"}},
    {"pemsap", "Input file not found", Base::kSample, {"-U{dir}", "-R1", "-F{dir}none.txt"}},
    {"pemsap", "Access.Ctl file not usable", Base::kSample, {"-U{dir}", "-R1", "-A{dir}none.ctl"}},

    {"kolvinp", "The report was written", Base::kSample, {"-U{dir}", "-R{dir}K.TXT"}},
    {"kolvinp", "A bad argument", Base::kSample, {"-U{dir}", "-Q"}},
    {"kolvinp", "or -?", Base::kSample, {"-?"}},
    {"kolvinp",
     "The report file cannot be created",
     Base::kSample,
     {"-U{dir}", "-R{dir}missing/K.TXT"}},
    {"kolvinp", "it names the user file itself", Base::kSample, {"-U{dir}", "-R{dir}USER.BBS"}},
    {"kolvinp", "USER.BBS cannot be opened", Base::kNoUserFile, {"-U{dir}"}},
    {"kolvinp", "the access file cannot be used", Base::kSample, {"-U{dir}", "-A{dir}none.ctl"}},

    {"mkuserbase", "The base was written", Base::kEmpty, {"{dir}", "5"}},
    {"mkuserbase", "A file could not be written", Base::kSample, {"{dir}USER.BBS/sub", "5"}},
    {"mkuserbase", "Bad usage", Base::kEmpty, {"{dir}", "0"}},
};

// Codes no run from outside can bring about, and why.
struct Unreachable {
    std::string program;
    int code;
    const char* why;
};
const std::vector<Unreachable> kUnreachable = {
    {"dunrelp", 4, "no memory for one record buffer"},
    {"pemsap", 5, "no memory for one record buffer"},
    {"kolvinp", 4, "no memory for one record buffer"},
};

// Codes that need another process beside the run (a holder of the base's
// run lock, a signal at a chosen write), run by tests of their own.
const std::vector<Unreachable> kRunElsewhere = {
    {"tarvop", 4, "BatchSignalTest.ABaseInUseByAnotherRunEndsWithFourNamingIt (tarvoq_tests)"},
    {"tarvop", 7,
     "BatchSignalTest.ASignalAnywhereStopsWithSevenSayingHowFarTheRunGot (tarvoq_tests)"},
};

void MakeBase(Base base, const TempDir& dir) {
    if (base == Base::kEmpty) return;
    ASSERT_EQ(RunProgram(MKUSERBASE, {dir.dir(), "20"}).exit_code, 0);
    switch (base) {
        case Base::kNoUserFile:
            fs::remove(dir / "USER.BBS");
            break;
        case Base::kNoDescriptions:
            fs::remove(dir / "USER.EXT");
            break;
        case Base::kNoLastUser:
            fs::remove(dir / "LASTUSER.BBS");
            break;
        case Base::kDescriptionsDirectory:
            fs::remove(dir / "USER.EXT");
            fs::create_directory(dir / "USER.EXT");
            break;
        case Base::kRebuildBlocked:
            fs::create_directory(dir / "USER.E$T");
            break;
        case Base::kTooManyUsers: {
            std::vector<unsigned char> users = ReadFileBytes(dir / "USER.BBS");
            const std::size_t record = users.size() / 20;
            const std::vector<unsigned char> last(users.end() - static_cast<long>(record),
                                                  users.end());
            while (users.size() < 8193 * record)
                users.insert(users.end(), last.begin(), last.end());
            WriteFileBytes(dir / "USER.BBS", users);
            break;
        }
        default:
            break;
    }
}

std::string Folded(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether an entry's text holds the phrase, ignoring case.
bool Holds(const ExitEntry& entry, const std::string& phrase) {
    return Folded(entry.text).find(Folded(phrase)) != std::string::npos;
}

// The entries of the program's page whose text holds the phrase.
std::vector<ExitEntry> EntriesWith(const std::string& program, const std::string& phrase) {
    std::vector<ExitEntry> found;
    for (const ExitEntry& entry : ExitStatusOf(program))
        if (Holds(entry, phrase)) found.push_back(entry);
    return found;
}

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.program << ": " << c.phrase;
}

class ManPageExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ManPageExitStatus, ProgramEndsWithTheCodeItsPageGives) {
    const ExitCase& c = GetParam();
    const std::vector<ExitEntry> entries = EntriesWith(c.program, c.phrase);
    ASSERT_EQ(entries.size(), 1u) << c.program << "(1) documents \"" << c.phrase
                                  << "\" under one exit code";
    TempDir dir;
    MakeBase(c.base, dir);
    std::vector<std::string> args;
    for (std::string arg : c.args) {
        ReplaceAll(arg, "{dir}", dir.dir());
        args.push_back(arg);
    }
    const std::string& program = kPrograms.at(c.program);
    std::string run = program;
    if (c.without_type) {
        args.insert(args.begin(), {"-u", "TERM", program});
        run = "/usr/bin/env";
    }
    const ProgramResult r = c.on_terminal ? testsupport::RunProgramOnTerminal(run, args, dir.path())
                                          : RunProgram(run, args, dir.path());
    EXPECT_EQ(r.exit_code, entries.front().code)
        << c.program << "(1): " << entries.front().code << " " << entries.front().text << "\n"
        << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ManPageExitStatus, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             return info.param.program + "_" + std::to_string(info.index);
                         });

// Every code of every page is run by a case above, or is one no run can
// bring about; a code added to a page or a program without a case shows here.
TEST(ManPageExitStatus, EveryDocumentedCodeIsRun) {
    for (const auto& [program, path] : kPrograms) {
        const std::vector<ExitEntry> entries = ExitStatusOf(program);
        EXPECT_GE(entries.size(), 3u) << program << "(1) has an EXIT STATUS section";
        for (const ExitEntry& entry : entries) {
            bool run = false;
            for (const ExitCase& c : kCases)
                run =
                    run || (c.program == program && entry.text.find(c.phrase) != std::string::npos);
            for (const Unreachable& u : kUnreachable)
                run = run || (u.program == program && u.code == entry.code);
            for (const Unreachable& u : kRunElsewhere)
                run = run || (u.program == program && u.code == entry.code);
            EXPECT_TRUE(run) << program << "(1) documents exit code " << entry.code
                             << " with no case to run: " << entry.text;
        }
    }
    std::vector<Unreachable> listed = kUnreachable;
    listed.insert(listed.end(), kRunElsewhere.begin(), kRunElsewhere.end());
    for (const Unreachable& u : listed) {
        bool documented = false;
        for (const ExitEntry& entry : ExitStatusOf(u.program))
            documented = documented || entry.code == u.code;
        EXPECT_TRUE(documented) << u.program << "(1) documents exit code " << u.code << " ("
                                << u.why << ")";
    }
}

}  // namespace
