// The SYSTEM tab: the server and the card in use, offline mode, the settings folder, and the LAN versus
// link. The link rows exist only while LAN versus is on and take effect after a restart.
#include <algorithm>
#include <chrono>

#include "data/lang.h"
#include "net/local_link.h"
#include "overlay/settings_items.h"

namespace vl::settings_rows {
namespace {

// Stored when the port field is committed empty. The placeholder and the help text of the port row
// spell out the same number and must change with it.
constexpr int kDefaultPort = 50765;

// Strips spaces and tabs at both ends and leaves inner ones, which host_ok then refuses. Text of
// blanks only comes back empty.
std::string trim_blanks(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Empty text is refused too. Callers test this before std::stoi, which throws on text that does
// not start with a number; they also limit the length, so the number fits an int.
bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 1..65535 written as 1 to 5 digits.
bool port_text_ok(const std::string& s) { return all_digits(s) && s.size() <= 5 && std::stoi(s) >= 1 && std::stoi(s) <= 65535; }

// Only blanks and slashes are refused, so host names pass as well as numeric addresses. Empty text
// passes too, which is why the callers check for it themselves.
bool host_ok(const std::string& s) { return s.find_first_of(" \t/") == std::string::npos; }

bool peer_piece_ok(const std::string& piece) {
    const size_t colon = piece.rfind(':');
    if (colon == std::string::npos) return host_ok(piece);
    const std::string host = piece.substr(0, colon);
    return !host.empty() && host_ok(host) && port_text_ok(piece.substr(colon + 1));
}

// This PC's addresses, fetched again at most every 2 seconds: the rows are rebuilt several times a frame.
const std::string& local_addresses() {
    // The reference returned points at this static text, so it stays valid, but its content can
    // change at a later call.
    static std::string text;
    static bool fetched = false;
    static std::chrono::steady_clock::time_point at;
    const auto now = std::chrono::steady_clock::now();
    // A separate flag, not an empty text, marks the first fetch. A PC without addresses therefore
    // waits out the 2 seconds as well, instead of asking at every rebuild.
    if (!fetched || now - at > std::chrono::seconds(2)) {
        fetched = true;
        at = now;
        text.clear();
        for (const std::string& a : net::local_ipv4_addresses()) text += (text.empty() ? "" : ", ") + a;
    }
    return text;
}

// The pointer to member lets one helper serve any bool option; the lambdas copy it. These switches
// act at once, without Apply.
void switch_row(Rows& rows, const char* id, const char* label_tr, const char* help_tr, bool AppOptions::*field) {
    add_choice(
        rows, id, label_tr, {"Off", "On"}, help_tr, [field](const AppOptions& o) { return o.*field ? 1 : 0; },
        [field](AppOptions& o, int i) { o.*field = i != 0; }, false);
}

// Every row here writes straight to the live options, while the link itself reads them at start.
// Marking a row as restart makes the panel say so after a change.
void link_rows(const SettingsPanel& panel, Rows& rows) {
    add_choice(
        rows, "system.versus_node", "Machine Number", {"0 (host)", "1", "2", "3"},
        "A different number on each PC. The lowest one is the host: it picks the course. Takes effect after restart.",
        [](const AppOptions& o) { return std::clamp(o.versus_node, 0, 3); },
        [](AppOptions& o, int i) { o.versus_node = std::clamp(i, 0, 3); }, false);
    // Set on the row just added, so each such line has to stay directly behind its own add call.
    rows.back().restart = true;

    // A configured group of 10 or more joins the list as a tenth entry: group 12 appears at
    // position 9. Without it the getter would show position 0, group 1.
    std::vector<int> groups = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    if (panel.rire->versus_group >= 10) groups.push_back(panel.rire->versus_group);
    std::vector<std::string> texts;
    for (int g : groups) texts.push_back(std::to_string(g));
    add_choice(
        rows, "system.versus_group", "Group", {},
        "The same on every PC that races together (PCs in another group are not seen). Takes effect after restart.",
        [groups](const AppOptions& o) {
            // A group that is not in the list, such as 0, shows as the first entry; the stored
            // value changes only when the user picks one.
            const auto it = std::find(groups.begin(), groups.end(), o.versus_group);
            return it == groups.end() ? 0 : int(it - groups.begin());
        },
        [groups](AppOptions& o, int i) {
            if (i >= 0 && size_t(i) < groups.size()) o.versus_group = groups[size_t(i)];
        },
        false);
    rows.back().choices = std::move(texts);
    rows.back().restart = true;

    add_text(rows, "system.versus_peer", "Other PCs' Addresses", "none (multicast only)",
             tr("The other PCs' LAN addresses, comma separated (192.168.1.20, or 192.168.1.20:50767 for another "
                "port). Needed when the router or Wi-Fi does not pass multicast. Enter, type, Enter. Takes effect "
                "after restart."),
             TextField::kAnyText, 200, [](const AppOptions& o) { return o.versus_peer; },
             [](AppOptions& o, const std::string& t) {
                 // Setters of text rows return an empty string for success and the message to show
                 // otherwise. versus_peer is written only after the whole list has passed.
                 std::string stored, error;
                 if (!versus_peer_text(t, stored, error)) return error;
                 o.versus_peer = stored;
                 return std::string();
             });
    rows.back().restart = true;

    const std::string& addresses = local_addresses();
    add_info(rows, "system.versus_ip", "This PC's Address", addresses.empty() ? tr("none found") : addresses,
             "This PC's LAN addresses: type the one on the shared network into the other PCs' Other PCs' Addresses.");

    // 15 characters are enough for the longest IPv4 address, 255.255.255.255. Empty text is
    // accepted and stored as empty.
    add_text(rows, "system.versus_iface", "Network Interface", "auto",
             tr("Optional: this PC's LAN address to use for the link, when a VPN or a virtual network adapter takes "
                "the multicast (one of This PC's Address). Empty = the system's choice. Takes effect after restart."),
             TextField::kAnyText, 15, [](const AppOptions& o) { return o.versus_interface; },
             [](AppOptions& o, const std::string& t) {
                 std::string error;
                 if (!versus_interface_text(t, error)) return error;
                 o.versus_interface = t;
                 return std::string();
             });
    rows.back().restart = true;

    add_text(rows, "system.versus_port", "UDP Port", "50765",
             tr("The same on every PC (50765 unless two copies run on one PC). Takes effect after restart."),
             TextField::kDigits, 5, [](const AppOptions& o) { return std::to_string(o.versus_port); },
             [](AppOptions& o, const std::string& t) {
                 // An emptied field goes back to the default port, so the row then shows 50765
                 // instead of staying blank.
                 if (t.empty()) {
                     o.versus_port = kDefaultPort;
                 } else {
                     // The order matters: digits and length are checked first, so std::stoi sees
                     // at most 99999. "0" and "70000" get through those tests and are refused by
                     // the range.
                     if (!all_digits(t) || t.size() > 5 || std::stoi(t) < 1 || std::stoi(t) > 65535)
                         return tr("A port is 1 .. 65535");
                     o.versus_port = std::stoi(t);
                 }
                 return std::string();
             });
    rows.back().restart = true;

    switch_row(rows, "system.versus_multicast", "Multicast",
               "On: the link also goes to the multicast group 225.0.0.1, which finds the other PCs without addresses "
               "where the network passes it. Off: only to Other PCs' Addresses. Takes effect after restart.",
               &AppOptions::versus_multicast);
    rows.back().restart = true;

    // Read from the live options, so the firewall hint names a new port as soon as it is
    // committed.
    const std::string port = std::to_string(panel.rire->versus_port);
    add_info(rows, "system.versus_firewall", "Firewall", tr("allow UDP $1 in", {port}), "");
    rows.back().help = tr("Allow UDP $1 through the firewall on every PC (Windows: allow vorlyn on Private networks; "
                          "macOS: allow incoming connections).",
                          {port});
}

}  // namespace

bool versus_peer_text(const std::string& text, std::string& stored, std::string& error) {
    std::vector<std::string> accepted;
    size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. With a trailing comma start
    // equals size, where substr still returns an empty piece.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = trim_blanks(text.substr(start, end - start));
        start = end + 1;
        // Empty pieces are skipped, not refused, so blank text succeeds with an empty result.
        if (piece.empty()) continue;
        if (!peer_piece_ok(piece)) {
            error = tr("Not an address: $1 (an address or ADDRESS:PORT, comma separated)", {piece});
            return false;
        }
        accepted.push_back(piece);
    }
    stored.clear();
    for (const std::string& a : accepted) stored += (stored.empty() ? "" : ", ") + a;
    return true;
}

// Accepts empty text or four dotted numbers from 0 to 255. Unlike the peer list it takes no host
// names, and blanks are refused because each part must be digits only.
bool versus_interface_text(const std::string& text, std::string& error) {
    if (text.empty()) return true;
    int parts = 0;
    size_t start = 0;
    bool ok = true;
    while (ok) {
        size_t end = text.find('.', start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        ok = all_digits(part) && part.size() <= 3 && std::stoi(part) < 256;
        ++parts;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Catches a wrong number of good parts: "192.168.1" has 3 and "1.2.3.4.5" has 5.
    if (ok && parts == 4) return true;
    error = tr("Not an IPv4 address: $1 (like 192.168.1.20)", {text});
    return false;
}

// Hooks that are not set show as "-", so the tab can be built without a running game behind it.
void system_rows(SettingsPanel& panel, Rows& rows) {
    const SettingsPanel::Hooks& h = panel.hooks_;
    add_info(rows, "system.server", "Server", h.server_text ? h.server_text() : "-",
             "The game server ([network] server in vorlyn.ini); the network icon shows its state.");
    switch_row(rows, "system.offline", "Offline Mode",
               "On: play with the local card and ignore the server. Takes effect the next time you start the game.",
               &AppOptions::offline);
    add_info(rows, "system.card", "Card", h.card_text ? h.card_text() : "-", "The card the game reads and saves.");
    // A copy for the lambda, so the action does not depend on the panel's hooks when it runs
    // later.
    const std::function<void()> open_folder = h.open_config_folder;
    add_action(rows, "system.folder", tr("Open Settings Folder"), tr("Show the folder with vorlyn.ini and the card file."),
               [open_folder] {
                   if (open_folder) open_folder();
               });
    switch_row(rows, "system.versus", "LAN Versus",
               "Race other PCs on this network (two to four): on each, LAN Versus On, a different Machine Number, the "
               "same Group. Takes effect after restart.",
               &AppOptions::versus_node_set);
    rows.back().restart = true;

    // on is the stored setting, link the state since the game started. They differ between a
    // change and the restart, and the row below tells which way.
    const bool on = panel.rire->versus_node_set;
    const std::string link = h.link_text ? h.link_text() : std::string();
    // Setting and link both off need no row. On without a link says it comes after a restart; a
    // link with the setting off is shown with a note that it ends then.
    if (on || !link.empty()) {
        std::string now;
        if (on)
            now = link.empty() ? tr("Off (on after a restart)") : link;
        else
            now = link + "  " + tr("(off after a restart)");
        add_info(rows, "system.versus_now", "Link Now", std::move(now),
                 "The link in use (set when the game started): this PC's machine number and the other PCs it hears "
                 "now. Nobody heard: check the other PCs' settings, the addresses and the firewall.");
    }
    if (on) link_rows(panel, rows);
}

}  // namespace vl::settings_rows
