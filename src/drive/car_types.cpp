/*
 * Turns car-type numbers into names and into player-car model folders. Both functions index one
 * constant name table and check the range first; the folder lookup also turns away 0, which the
 * name lookup accepts.
 */
#include "drive/car_types.h"

#include <filesystem>
#include <system_error>

#include "drive/drive_lookup.h"
#include "data/car_path.h"

namespace vl {

// The position in the list is the type number, so a name put in or taken out renumbers those after
// it. Too few names would leave null pointers at the end, which player_car_of would feed to
// std::string.
const char* const kCarTypes[kCarTypeCount] = {
    "NONE", "38RS", "RSR", "AVALANCHE", "CTR", "RGT", "RKCOUPE", "RT35", "SE3P", "FD3S", "FC3S", "JCESE",
    "GG3P", "NCEC", "SA22C", "L10B", "NA", "S124A", "CT9A_VIII", "CP9A_VI", "CE9A", "Z16A", "CT9A_IX",
    "CP9A_V", "CZ4A", "A187A", "E39A", "BNR34", "BCNR33", "BNR32", "Z34", "Z33", "Z32", "Z31", "S30", "S15",
    "RPS13", "KPGC10", "R35", "CKV36", "KY51", "WC34", "R30", "Y33", "GDBC", "GC8", "BL5", "CXD", "GDBF",
    "GRB", "BM9", "ZC6", "GVB", "JZA80", "JZA70", "SW20", "JZX100", "JZS161", "UCF10", "GRS204", "AE86",
    "MA61", "MF10", "ZN6", "JZZ30", "CAMARO", "ZR1", "C3", "C2", "Z28", "E92", "E89", "R172", "W124", "E26",
    "E46", "C197", "W201", "R8", "B8", "SRT10", "SRT8", "VMG", "RCT", "ND5RC", "ZC16A", "6C44M", "E20",
    "GC35", "MARK2", "LP700", "LP400", "Miura", "Diablo", "JW5", "AP2", "NA1", "NA2", "NA3", "S13", "DC2",
    "NDERC", "UF31", "GS130", "Porsche930_911", "Porsche964_911", "Porsche991_911", "Porsche928",
    "Porsche718", "RESERVED01", "RESERVED02", "RESERVED03", "RESERVED04", "RESERVED05", "RESERVED06",
    "RESERVED07", "RESERVED08", "RESERVED09", "RESERVED10", "RESERVED11", "RESERVED12", "RESERVED13",
    "RESERVED14", "RESERVED15", "RESERVED16", "RESERVED17", "RESERVED18", "RESERVED19", "RESERVED20",
    "RESERVED21", "RESERVED22", "RESERVED23", "RESERVED24", "RESERVED25", "RESERVED26", "RESERVED27",
    "RESERVED28", "RESERVED29", "RESERVED30", "QUESSABUS", "SEASIDE", "RC2", "NZE121", "V55W", "KZH100G",
    "KDH201V", "TRUCK",
};

const char* ecartype_name(int type) { return type >= 0 && type < kCarTypeCount ? kCarTypes[type] : ""; }

// Type 1 gives "PLC_38RS" when that folder exists; otherwise the search by type decides.
std::string player_car_of(int type) {
    if (type < 1 || type >= kCarTypeCount) return {};
    const std::string name = std::string("PLC_") + kCarTypes[type];
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so control
    // moves on to the search.
    if (std::filesystem::is_directory(car_path("car_data/playerCar/" + name), ec)) return name;
    const std::vector<std::string> folders = player_cars_of_type(type);
    return folders.empty() ? std::string() : folders.front();
}

}  // namespace vl
