// ACCESS.CTL as any text: the parser either names a line (and keeps the
// classes it had) or gives classes sorted by distinct levels, over which
// every query of a level answers within the version 2 table.
// Input: the file's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "userbase/access_classes.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    AccessClasses classes;
    std::string error;
    if (!classes.Parse(text, error)) {
        Check(error.rfind("ACCESS.CTL", 0) == 0, "an error names the file");
        Check(classes.classes().size() == 12, "a failed parse keeps the classes");
        return 0;
    }
    const auto& list = classes.classes();
    Check(!list.empty(), "a parsed file has a class");
    for (std::size_t i = 0; i < list.size(); ++i) {
        Check(!list[i].name.empty(), "every class has a name");
        Check(i == 0 || list[i - 1].level < list[i].level, "classes sorted by distinct levels");
        const int v2 = classes.Equivalent(list[i].level);
        Check(AccessRow(v2) >= 0, "every equivalent is a version 2 level");
        const auto lowest = classes.LowestWithEquivalent(v2);
        Check(lowest && *lowest <= list[i].level, "the lowest class of an equivalent is found");
        Check(classes.ClassOf(list[i].level) == &list[i], "a class's own level is its class");
    }
    for (int level : {0, 1, 29, 30, 35, 100, 65534, 65535})
        Check(AccessRow(classes.Equivalent(level)) >= 0, "every level has an equivalent");
    for (int row = 0; row < kAccessLevelCount; ++row) classes.RowClassesText(row);
    return 0;
}
