// Values this subsystem takes from the build (CMake cache variables of src/service): the release version
// (empty: a development build), the release feed, the key that signs release manifests, the package name
// of this platform and the community server that takes crash reports outside online runs. The defaults
// are inert: no version, no key, and addresses under the reserved ".invalid" domain.
#pragma once

#ifndef VL_RELEASE_VERSION
#define VL_RELEASE_VERSION ""
#endif
#ifndef VL_RELEASE_FEED
#define VL_RELEASE_FEED "https://releases.vorlyn.invalid/latest"
#endif
#ifndef VL_UPDATE_PUBLIC_KEY
#define VL_UPDATE_PUBLIC_KEY ""
#endif
#ifndef VL_COMMUNITY_SERVER
#define VL_COMMUNITY_SERVER "https://community.vorlyn.invalid"
#endif

namespace vl {

inline constexpr const char* kBuiltVersion = VL_RELEASE_VERSION;
inline constexpr const char* kReleaseFeed = VL_RELEASE_FEED;
// 64 hexadecimal digits: the Ed25519 public key of whoever signs the release manifests.
inline constexpr const char* kUpdatePublicKey = VL_UPDATE_PUBLIC_KEY;
inline constexpr const char* kPlatformAssetPrefix = "vorlyn-linux-x86_64-";
inline constexpr const char* kCommunityServer = VL_COMMUNITY_SERVER;

}  // namespace vl
