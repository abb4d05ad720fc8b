#pragma once

// The release of the tool the stand-in answers as.
namespace sim::version {

constexpr char number[] = "1.2.2";
constexpr char commit[] = "0190097d06df0b9065f4c2d2c7873c649d81d493";
constexpr char build[] = "release";
// The API server's whole version line (its `version` in `system version` and `system status`).
constexpr char apiServerLine[] = "container-apiserver version 1.2.2 (build: release, commit: 0190097)";
constexpr char cliLine[] = "container CLI version 1.2.2 (build: release, commit: 0190097)";

} // namespace sim::version
