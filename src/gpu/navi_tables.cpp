// The mini map's fixed tables: the regions' piece folders and names, the logic's road and junction areas
// as pieces, and the relation of the pieces to each other.
#include "gpu/navi_tables.h"

namespace vl::navi {

// The region index picks the row here and in kPrefix, kNaviCount and kNaviNames, so the four
// tables have to keep one region order.
const char* const kDir[10] = {"A_TOKYO", "A_HAKONE", "A_NAGOYA", "A_OSAKA", "A_FUKUOKA",
                              "A_SHIBUYA", "A_IKEBUKURO", "A_TURNPIKE", "A_KOBE", "A_HIROSHIMA"};
// Not derivable from kDir: regions 5 and 6 have folders of their own but share one prefix, and
// their rows of kNaviNames are the same too.
const char* const kPrefix[10] = {"A_TOKYO_", "A_HAKONE_", "A_NAGOYA_", "A_OSAKA_", "A_FUKUOKA_",
                                 "A_SUBTOKYO_", "A_SUBTOKYO_", "A_TURNPIKE_", "A_KOBE_", "A_HIROSHIMA_"};
// Bounds every walk over a row of kNaviNames. Region 2 has 2 pieces, so its slots 2 to 75 hold no
// name.
const int kNaviCount[10] = {76, 4, 2, 16, 4, 39, 39, 4, 5, 6};

// Indexed by road area. The value is a piece number within a region, and the region itself is not
// stored: areas 8 and 37 both give 0, so a reader has to pair the value with the region it is in.
// Area 9 gives 61, which only region 0 is long enough to hold, where it is KgHeiwa_Up. Area 0 is
// no road and gives -1.
const int8_t kAreaToNavi[149] = {
    -1, 4, 1, 10, 15, 12, 7, 11, 0, 61, 60, 62, 63, 73, 72, 71, 70, 52, 53, 48,
    49, 50, 51, 74, 75, 54, 55, 56, 57, 58, 59, 64, 65, 66, 67, 68, 69, 0, 1, 2,
    3, 4, 5, 6, 7, 22, 23, 41, 40, 25, 24, 47, 46, 37, 36, 39, 38, 8, 9, 10,
    11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 26, 27, 28, 29, 30, 31, 33, 32, 34,
    35, 42, 43, 44, 45, 2, 3, 0, 1, 1, 0, 0, 1, 2, 3, 7, 6, 8, 9, 10,
    11, 16, 18, 17, 26, 25, 33, 34, 31, 32, 29, 30, 14, 15, 3, 2, 27, 28, 12, 13,
    38, 37, 5, 4, 22, 21, 24, 23, 19, 20, 1, 0, 35, 36, 2, 3, 0, 1, 3, 0,
    4, 1, 2, 0, 1, 2, 3, 4, 5,
};

// Same piece numbering as kAreaToNavi, but indexed by junction area. Several junction areas can
// lie on one piece: 9 and 10 both give 61. Besides area 0, the areas 105 to 108 and 145 to 148
// have no piece, so -1 has to be tested before the value is used as an index.
const int8_t kJctToNavi[149] = {
    -1, 2, 3, 10, 13, 14, 8, 9, 0, 61, 61, 60, 71, 71, 70, 70, 48, 49, 54, 54,
    55, 55, 56, 56, 57, 57, 58, 58, 59, 59, 64, 64, 65, 65, 66, 66, 67, 67, 68, 68,
    69, 69, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 8, 8, 9, 9, 10, 10,
    11, 11, 12, 12, 13, 13, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 28, 29,
    29, 30, 30, 31, 33, 32, 22, 23, 15, 15, 14, 14, 37, 36, 25, 25, 24, 24, 47, 47,
    46, 46, 42, 43, 45, -1, -1, -1, -1, 7, 7, 6, 6, 8, 8, 9, 9, 10, 10, 11,
    11, 33, 33, 34, 34, 31, 31, 32, 32, 29, 29, 30, 30, 22, 22, 21, 21, 24, 24, 23,
    23, 19, 19, 20, 20, -1, -1, -1, -1,
};

// Indexed like kJctToNavi; 1 picks list A of a relation row, 0 list B. Junctions 9 and 10 share
// piece 61, the first as entrance and the second as exit. The flag does not follow from odd or
// even numbers (3 and 4 are both 1), and it is also set for areas without a piece, such as 105, so
// it says nothing about whether a piece exists.
const int8_t kJctEntrance[149] = {
    0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0,
    1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
    1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
    1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,
    0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
    1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
    0, 1, 0, 1, 0, 1, 0, 1, 0,
};

// The position in a row is the piece number that kAreaToNavi, kJctToNavi and kRelData use, so a
// name moved or inserted shifts the meaning of all three. The width 76 is region 0's count; in
// shorter rows the language fills the remaining slots with null pointers.
const char* const kNaviNames[10][76] = {
    {"TkAri_N9ToOoi", "TkAri_N9ToRainbow", "TkAri_OoiToN9", "TkAri_OoiToRainbow", "TkAri_RainbowToN9",
     "TkAri_RainbowToOoi", "TkC1_In", "TkC1_Out", "TkEdo_C1ToGinza", "TkEdo_C1ToN9", "TkEdo_GinzaToC1",
     "TkEdo_GinzaToN9", "TkEdo_N9ToC1", "TkEdo_N9ToGinza", "TkGinza_Down", "TkGinza_Up", "TkHama_C1ToGinza",
     "TkHama_C1ToShiba", "TkHama_GinzaToC1", "TkHama_GinzaToShiba", "TkHama_ShibaToC1", "TkHama_ShibaToGinza",
     "TkKandabashi_In", "TkKandabashi_Out", "TkKyobashi_Down", "TkKyobashi_Up", "TkN9_In", "TkN9_Out",
     "TkOoi_Down", "TkOoi_North", "TkOoi_South", "TkOoi_West", "TkRainbow_In", "TkRainbow_Out", "TkShibaura_Down",
     "TkShibaura_Up", "TkShinbashi_Down", "TkShinbashi_Up", "TkShiodome_Down", "TkShiodome_Up", "TkTakaracho_Down",
     "TkTakaracho_Up", "TkTennouzu_Down", "TkTennouzu_Up", "TkTokyokou_Down", "TkTokyokou_Up", "TkYaesu_Down",
     "TkYaesu_Up", "KgAirport_In", "KgAirport_Out", "KgBridge_In", "KgBridge_Out", "KgDaikoku_In", "KgDaikoku_Out",
     "KgFutou_AirportToBridge", "KgFutou_AirportToDaikoku", "KgFutou_BridgeToAirport", "KgFutou_BridgeToDaikoku",
     "KgFutou_DaikokuToAirport", "KgFutou_DaikokuToBridge", "KgHeiwa_Down", "KgHeiwa_Up", "KgK1_In", "KgK1_Out",
     "KgMugi_DaikokuToK1", "KgMugi_DaikokuToYokohama", "KgMugi_K1ToDaikoku", "KgMugi_K1ToYokohama",
     "KgMugi_YokohamaToDaikoku", "KgMugi_YokohamaToK1", "KgShowa_Down", "KgShowa_Up", "KgTokai_Down", "KgTokai_Up",
     "KgYokohama_In", "KgYokohama_Out"},
    {"HkBack", "HkBackToFor", "HkFor", "HkForToBack"},
    {"NgHigashikataha", "NgMarunouchi"},
    {"OsAwaza", "OsChuo", "OsChuo_00", "OsChuo_01", "OsDojima", "OsDojima_00", "OsDojima_01", "OsEbisu",
     "OsEbisu_00", "OsEbisu_01", "OsHonmachi", "OsHorie", "OsNanba", "OsNanba_00", "OsNanba_01", "OsTonbori"},
    {"FkEast", "FkEastToWest", "FkWest", "FkWestToEast"},
    {"WtDaikancho_Down", "WtDaikancho_Up", "WtHatsudai_Down", "WtHatsudai_Up", "WtKasumigaseki_Down",
     "WtKasumigaseki_Up", "WtKuma_L5ToNakano", "WtKuma_L5ToNorth", "WtKuma_NakanoToL5", "WtKuma_NakanoToNorth",
     "WtKuma_NorthToL5", "WtKuma_NorthToNakano", "WtL3_East", "WtL3_West", "WtL4_East", "WtL4_West", "WtL5_East",
     "WtL5_North", "WtL5_West", "WtMiyake_DaikanToKasumi", "WtMiyake_DaikanToL4", "WtMiyake_KasumiToDaikan",
     "WtMiyake_KasumiToL4", "WtMiyake_L4ToDaikan", "WtMiyake_L4ToKasumi", "WtNakano_Down", "WtNakano_Up",
     "WtOohashi_HatsuToL3", "WtOohashi_L3ToHatsu", "WtShinjyuku_HatsuToL4", "WtShinjyuku_HatsuToNakano",
     "WtShinjyuku_L4ToHatsu", "WtShinjyuku_L4ToNakano", "WtShinjyuku_NakanoToHatsu", "WtShinjyuku_NakanoToL4",
     "WtTakehashi_DaikanToL5", "WtTakehashi_L5ToDaikan", "WtTanimachi_KasumiToL3", "WtTanimachi_L3ToKasumi"},
    {"WtDaikancho_Down", "WtDaikancho_Up", "WtHatsudai_Down", "WtHatsudai_Up", "WtKasumigaseki_Down",
     "WtKasumigaseki_Up", "WtKuma_L5ToNakano", "WtKuma_L5ToNorth", "WtKuma_NakanoToL5", "WtKuma_NakanoToNorth",
     "WtKuma_NorthToL5", "WtKuma_NorthToNakano", "WtL3_East", "WtL3_West", "WtL4_East", "WtL4_West", "WtL5_East",
     "WtL5_North", "WtL5_West", "WtMiyake_DaikanToKasumi", "WtMiyake_DaikanToL4", "WtMiyake_KasumiToDaikan",
     "WtMiyake_KasumiToL4", "WtMiyake_L4ToDaikan", "WtMiyake_L4ToKasumi", "WtNakano_Down", "WtNakano_Up",
     "WtOohashi_HatsuToL3", "WtOohashi_L3ToHatsu", "WtShinjyuku_HatsuToL4", "WtShinjyuku_HatsuToNakano",
     "WtShinjyuku_L4ToHatsu", "WtShinjyuku_L4ToNakano", "WtShinjyuku_NakanoToHatsu", "WtShinjyuku_NakanoToL4",
     "WtTakehashi_DaikanToL5", "WtTakehashi_L5ToDaikan", "WtTanimachi_KasumiToL3", "WtTanimachi_L3ToKasumi"},
    {"TpDown", "TpDownToUp", "TpUp", "TpUpToDown"},
    {"KbMayaEast", "KbMayaWest", "KbMeriken", "KbPort", "KbRokko"},
    {"HsL2", "HsNiho_L2ToL3", "HsL3", "HsNiho_L3ToKaita", "HsKaitaKure", "HsNiho_KureToL2"},
};

// The relation rows known so far: {region, piece, direction, 0, offset into kRelData, count A, count B}.
const RelEntry kRelIndex[] = {
    {0, 0, 0, 0, 0, 1, 3},
    {0, 0, 1, 0, 4, 2, 1},
    {6, 16, 0, 0, 7, 2, 6},
    {6, 16, 1, 0, 7, 2, 6},
    {9, 5, 0, 0, 15, 2, 3},
};
// Taken from the array itself, so a row added to kRelIndex is counted without a change here.
const int kRelCount = sizeof kRelIndex / sizeof kRelIndex[0];

// Each row's A pieces come first and its B pieces follow directly. Offset 4 with counts 2 and 1
// reads A = 5, 44 and B = 27. Both directions of region 6, piece 16 point at offset 7 and share
// the same eight bytes. The offsets are written by hand, so bytes inserted before the end move
// every later row's offset.
const int8_t kRelData[] = {
    44, 27, 1, 33,             // region 0, piece 0, normal
    5, 44, 27,                 // region 0, piece 0, reverse
    36, 0, 8, 10, 17, 26, 11, 25,  // region 6, piece 16
    0, 1, 4, 3, 2,             // region 9, piece 5
};

}  // namespace vl::navi
