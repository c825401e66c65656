// Where the tests find their data, put their screenshots and find the root CA the build made. The build generates
// the definitions (library akui_test_paths), so that no other file depends on where the checkout lies.
#pragma once

extern const char test_demo_seed_path[];    // the test server's demo seed, tests/server/demo_seed.txt
extern const char test_zxl_programs_dir[];  // the ZXL test programs, tests/script/programs
extern const char test_screenshot_dir[];    // <build tree>/screenshots
extern const char test_root_ca_cert_path[]; // the PEM of the root CA built into the repository library
extern const char test_root_ca_key_path[];  // its key; empty when the build was given its root with AKUI_ROOT_CA
