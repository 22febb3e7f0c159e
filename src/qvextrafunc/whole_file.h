// Reading a whole file into memory, for the files the bidder keeps parsed (parsed_file_cache.h).
#pragma once

#include <string>

namespace qvextrafunc {

// The whole content of the file at `path` into `out`; false with `error` set ("open <path>: <reason>" or
// "read <path>: <reason>") when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out, std::string& error);

}  // namespace qvextrafunc
