// Where tarvoq's statements come from (the command line, a file, standard
// input) and what their text says before SQLite reads it: whether an UPDATE
// or DELETE has no WHERE of its own and so changes every user.
#pragma once

#include <string>
#include <string_view>

// Reads the whole file ("-": standard input) into `sql`. 1, or 0 with the
// reason in `error`.
int ReadSqlFile(const std::string& path, std::string& sql, std::string& error);

// Whether one statement is an UPDATE or DELETE (after a WITH clause) with no
// WHERE outside parentheses, strings, quoted names and comments.
bool ChangesEveryRow(std::string_view statement);
