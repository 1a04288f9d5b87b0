// Small helpers the readers of option values share.
#pragma once

#include <string>
#include <vector>

namespace vl {

struct AppConfig;

// AppConfig::number, also telling whether the whole value was a non-finite number ("inf", "nan"): number()
// gives the default for it, but a reader with a range treats it as out of range and says so.
double config_number_checked(const AppConfig& config, const std::string& section, const std::string& key,
                             double def, bool& non_finite);

// The value cut at every ",", each piece trimmed as the reader trims, empty pieces dropped.
std::vector<std::string> config_split(const std::string& value);

// C's atoi without its undefined overflow: optional white space and sign, then digits; saturates far
// beyond any range a setting has.
long leading_int(const std::string& s);

}  // namespace vl
