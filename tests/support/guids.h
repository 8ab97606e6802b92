// GUIDs as they are published, spelt apart from the stub's own so that a slip in either shows.
#pragma once

namespace guids {

// Holds GUIDs as text constants, each a single object across all sources that include it, because
// they are inline. The text is not the layout in memory: UEFI stores the first three fields
// little-endian and the last eight bytes as written, so 5b1b31a1-9562-11d2-8e3f-... begins with
// the bytes a1 31 1b 5b 62 95 d2 11 8e 3f. A comparison with raw memory needs that conversion
// first.
inline constexpr char loaded_image[] = "5b1b31a1-9562-11d2-8e3f-00a0c969723b";
inline constexpr char graphics_output[] = "9042a9de-23dc-4a38-96fb-7aded080516a";
inline constexpr char console_out[] = "d3b36f2c-d551-11d4-9a46-0090273fc14d";
inline constexpr char file_system[] = "964e5b22-6459-11d2-8e39-00a0c969723b";
inline constexpr char file_info[] = "09576e92-6d3f-11d2-8e39-00a0c969723b";
inline constexpr char load_file2[] = "4006c0c1-fcb3-403e-996d-4a6c8724e06d";
inline constexpr char initrd_media[] = "5568e427-68fc-4f3d-ac74-ca555231cc68";
inline constexpr char rng[] = "3152bca5-eade-433d-862e-c01cdc291f44";
inline constexpr char rng_raw[] = "e43176d7-b6e8-4827-b784-7ffdc4b68561";
inline constexpr char tcg2[] = "607f766c-7455-42be-930b-e4d76db2720f";
inline constexpr char pci_io[] = "4cf5b200-68b8-4ca5-9eec-b23e3f50029a";

// UEFI identifies a variable by its name and a vendor GUID together, so the same name under
// another GUID is another variable.
inline constexpr char global_variable[] = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
inline constexpr char mok_variable[] = "605dab50-e046-4300-abb6-3dd810dd8b23";

inline constexpr char device_tree[] = "b1b621d5-f19c-41a5-830b-d9152c69aae0";
inline constexpr char properties[] = "880aaca3-4adc-4a04-9079-b747340825e5";
inline constexpr char runtime_properties[] = "eb66918a-7eef-402a-842e-931d21c38ae9";
inline constexpr char final_events[] = "1e2ed096-30e2-4254-bd89-863bbef82325";

inline constexpr char cpu_state[] = "ef79e4aa-3c3d-4989-b902-07a943e550d2";
inline constexpr char memreserve[] = "888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2";
inline constexpr char screen_info[] = "e03fc20a-85dc-406e-b90e-4ab502371d95";
inline constexpr char random_seed[] = "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b";
inline constexpr char tpm_event_log[] = "b7799cb0-eca2-4943-9667-1fae07b747fa";

}  // namespace guids
