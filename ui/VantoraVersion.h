// The program's version, as the About box and `vantora --version` show it.
#pragma once

constexpr char kVantoraVersion[] = "1.0.2-P6";
