// The board's access classes (ACCESS.CTL of a version 3 base): the parser,
// the twelve default classes, and what a level means through them: its class,
// name, key letter and version 2 equivalent; and the version-dependent access
// level of a record (its setter and its per-level settings row).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "userbase/record_layout.h"
#include "userbase/user_record.h"

inline constexpr std::string_view kAccessFileName = "ACCESS.CTL";
// The highest level; it is always Hidden, whatever the classes say.
inline constexpr int kHiddenLevel = 65535;

struct AccessClass {
    std::string name;
    int level = 10;  // 0-65535; 10 when the block has no Level line
    std::string description;
    char key = ' ';                  // the Key letter; blank when none is given
    std::optional<int> old_priv;     // a version 2 level of kAccessTable, when given
    std::vector<std::string> flags;  // as written; compared ignoring case
    std::vector<std::string> mail_flags;
    int line = 0;  // line of the Access keyword (0 for a default class)
};

class AccessClasses {
  public:
    // The board's twelve default classes (Transient 0 ... Hidden 65535).
    AccessClasses();

    // Parses the text of an ACCESS.CTL. 1 and the classes sorted by level;
    // 0 and `error` ("ACCESS.CTL line 12: ...") when a block is malformed,
    // two classes have one level or a class has no name. On failure the
    // classes are left as they were.
    int Parse(std::string_view text, std::string& error);
    // Reads and parses a named file; a missing or unreadable file is an
    // error naming the path. 1 or 0 as Parse.
    int Load(const std::string& path, std::string& error);
    // The ACCESS.CTL beside the user file in `directory` (ending in '/', or
    // empty for the current directory), found ignoring case. 1 when one was
    // loaded, 2 when there is none (the default classes stay), 0 on an error.
    int LoadBeside(const std::string& directory, std::string& error);
    // The classes in force for a base, the one rule of every program: the
    // file named (-A, --access) when there is one, which must be read; else
    // the ACCESS.CTL beside the user file of a version 3 base (records of
    // `record_length`), whose levels they name; else the defaults. Beside an
    // older base the file is not read. 1 or 0 as Load.
    int LoadForBase(const std::string& named, const std::string& directory, int record_length,
                    std::string& error);

    // Sorted by level, lowest first.
    const std::vector<AccessClass>& classes() const { return classes_; }

    // The class of a level: the one with the greatest level not above it;
    // null below the lowest class.
    const AccessClass* ClassOf(int level) const;
    // The class name, or the number as text when no class covers the level.
    std::string LevelName(int level) const;
    // LevelName padded or cut to the 9 columns of an access table label, as
    // the screens, the purge log and the expiry report show a level.
    std::string LevelLabel(int level) const;
    // The class's Key letter; a blank when no class covers the level.
    char KeyOf(int level) const;
    // The version 2 level (a value of kAccessTable) the board writes at
    // offset 140 for this level: 65535 is Hidden; else by the user's class:
    // its OldPriv; a HangUp flag gives Hidden; NoFileLimit (or NoLimits) with
    // the mail flags ShowPvt and MsgAttrAny gives SysOp; any of LocalEditor,
    // WriteRdOnly, NoRealName, UploadAny, DloadHidden, ShowHidden gives
    // AsstSysOp; else the class's place i of n gives entry i*12/n of Twit ...
    // SysOp (SysOp past the end). A level below every class is Twit.
    int Equivalent(int level) const;
    // The level of the lowest class whose equivalent is `v2_level`, or
    // nullopt when none is.
    std::optional<int> LowestWithEquivalent(int v2_level) const;
    // For each row of kAccessTable, the classes whose equivalent is that
    // row's level, lowest first.
    std::array<std::vector<const AccessClass*>, kAccessLevelCount> ClassesByRow() const;
    // "Normal (30), Member (35)": the classes of one row of kAccessTable;
    // empty when none falls on it.
    std::string RowClassesText(int row) const;

  private:
    int EquivalentOfClass(std::size_t index) const;
    std::vector<AccessClass> classes_;
};

// ---- The access level of a record, by its version -----------------------

// Whether levels of records of this layout are the board's class numbers (a
// version 3 record: its level at 404, the version 2 equivalent kept at 140).
bool LevelsAreClasses(const RecordLayout& layout);
bool LevelsAreClasses(std::span<const unsigned char> record);

// The access level: the signed word at 140 on 180- and 240-byte records, the
// unsigned word at 404 on 460-byte records.
int UserLevel(std::span<const unsigned char> record);
// Sets the access level. On a 460-byte record it writes the word at 404 and,
// as the board does, its version 2 equivalent at 140; on an older record the
// word at 140. 1 when written; 0 when the level does not fit (0-65535 on a
// 460-byte record, -32768-32767 before), nothing written.
int SetUserLevel(std::span<unsigned char> record, int level, const AccessClasses& classes);
// The row of kAccessTable whose per-level settings apply to the record: on
// older records the row of its level (AccessSettingRow), on 460-byte records
// the row of its level's version 2 equivalent.
int RecordSettingRow(std::span<const unsigned char> record, const AccessClasses& classes);
