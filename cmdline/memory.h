#pragma once
// What the machine can give a run: the memory check that --large makes
// before it sizes the tables of a problem from its input.

#include <cstdint>
#include <optional>
#include <string>

namespace cmdline {

// Bytes the process may still take: the smallest of the memory the system
// reports available (MemAvailable in /proc/meminfo, else the free physical
// pages), the room left under the limit of the process's control group, and
// the room left under its address-space limit.  Empty when none of them can
// be told.
std::optional<std::uint64_t> available_memory();

// MemAvailable of a /proc/meminfo text, in bytes; empty when it has none.
std::optional<std::uint64_t> meminfo_available(const std::string& meminfo);

// A number of bytes for a message, in decimal units with three significant
// digits: "950 kB", "12.3 MB", "4.56 GB".
std::string memory_text(double bytes);

// A memory amount as an option gives it: a number of bytes, or a number
// with a unit, decimal (k, M, G, T, with or without B: 1.5G, 800MB) or
// binary (KiB, MiB, GiB, TiB), in either case.  Empty when the text is not one or not
// positive.
std::optional<double> memory_amount(const std::string& text);

// Why a problem cannot be run, when the memory it needs (`needed` bytes) is
// beyond what the process may take; empty when it fits or when the memory
// available cannot be told.
std::string memory_refusal(double needed);

}  // namespace cmdline
