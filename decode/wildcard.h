// Wildcard name matching of member names against masks: the base names first, then the
// extensions, each by WildMatch with "?" and "*" and no regard to the case of a-z.
#pragma once

#include <string>

bool MatchesMask(const std::string& mask, const std::string& memberName);
std::string NamePart(const std::string& path);
std::string ExtPart(const std::string& path);
bool WildMatch(const std::string& first, const std::string& second);
