#pragma once
// The escape notation of queries and replies: "#" and three characters read as a whole
// number, "@" and two characters read in base 16, each giving one byte (the low 8 bits);
// every other character stands for itself.

#include <string>

// False, with `error` naming the characters, when a "#" is not followed by a number.
bool DecodeEscapes(const std::string &text, std::string &bytes, std::string &error);

// Bytes as space-separated upper-case hexadecimal pairs, for the log.
std::string HexBytes(const std::string &bytes);
