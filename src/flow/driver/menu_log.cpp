#include "flow/driver/menu_log.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>

#include "base/output_files.h"
#include "base/switches.h"

namespace vl {

MenuLog menu_log_open(const char* value) {
    MenuLog log;
    if (!value) return log;
    if (std::string(value) == "1")
        log.file = stderr;
    else
        log.file = output_open(value, "w", "flow: VL_FLOW_LOG");
    return log;
}

MenuLog& menu_write_log() {
    // An empty value opens no file, as no value does.
    static MenuLog log = [] {
        const std::string value = env_text("VL_FLOW_LOG");
        return menu_log_open(value.empty() ? nullptr : value.c_str());
    }();
    return log;
}

namespace {

std::string number_repr(double x) {
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(x));
        return buf;
    }
    char buf[40];
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, x);
        const double back = std::strtod(buf, nullptr);
        if (back == x) break;  // NaN never reads back equal: it ends at 17, which prints "nan" all the same
    }
    return buf;
}

std::string string_repr(const std::string& s) {
    std::string out = "'";
    for (const char c : s) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out + "'";
}

}  // namespace

std::string menu_value_repr(const as::Value& value) {
    switch (value.type) {
    case as::kUndefined: return "undefined";
    case as::kNull: return "None";
    case as::kBoolean: return value.b ? "True" : "False";
    case as::kNumber: return number_repr(value.num);
    case as::kString: return string_repr(value.str);
    default: return "<object>";
    }
}

void log_line_to(MenuLog& log, const std::string& scope, const std::string& text) {
    if (!log.file) return;
    const std::string cut = scope.size() > 40 ? scope.substr(scope.size() - 40) : scope;
    std::fprintf(log.file, "%7d  %-40s %s\n", log.frame, cut.c_str(), text.c_str());
    std::fflush(log.file);
}

void log_line(const std::string& scope, const std::string& text) { log_line_to(menu_write_log(), scope, text); }

void menu_log_write(const std::string& scope, const std::string& key, const as::Value& value,
                    std::map<std::string, std::string>& logged) {
    if (!menu_write_log().file) return;
    std::string text = menu_value_repr(value);
    std::string& last = logged[scope + "\n" + key];
    if (last == text && !last.empty()) return;
    last = text;
    log_line(scope, key + " = " + text);
}

}  // namespace vl
