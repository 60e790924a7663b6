// Clearing the lastread entries of removed users in every message area that
// the board's AREA.DAT lists, so that a reused lastread number starts unread.
#pragma once

#include <cstdint>
#include <span>

#include "userbase/record_file.h"

// Walks AREA.DAT in the slot's directory and writes zero into the entry of each
// lastread number in the lastread file of every type-1 and type-2 area.
// Reports nothing; whatever cannot be reached is skipped.
void ClearLastreadEntries(const RecordFile& user_file, std::span<const std::uint16_t> numbers);
