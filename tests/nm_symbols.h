// The symbol names that nm prints, for the tests that hold object files to the names they
// may use or define.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

struct nm_symbol {
    std::string name;  // the last column: the symbol's name
    std::string line;  // nm's whole line (with the object's path under -A)
};

// Runs `command`, an nm command line, with its errors in its output, and returns every line
// it printed; `status` gets pclose's status: 0 when nm ran and succeeded, -1 when it could
// not be started.
inline std::vector<nm_symbol> nm_symbols(const std::string &command, int *status)
{
    std::vector<nm_symbol> symbols;
    FILE *nm = popen((command + " 2>&1").c_str(), "r");
    if (!nm) {
        *status = -1;
        return symbols;
    }
    char line[1024];
    while (fgets(line, sizeof line, nm)) {
        std::string name = line;
        name = name.substr(name.find_last_of(' ') + 1);
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        symbols.push_back({name, line});
    }
    *status = pclose(nm);
    return symbols;
}
