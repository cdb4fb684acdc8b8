// The rows of the bad-input matrix: damaged archives, what the full-screen installer shows for
// each and what it leaves. The matrix runs them in tmux; the command-line tests run the same
// rows through --check and --target.
#pragma once

#include <map>
#include <string>
#include <vector>

struct MatrixRow {
    std::string name;                          // the test's name
    std::string archive;                       // the bytes behind the stub
    std::vector<std::string> boxes;            // texts shown one after another, each answered
    bool completes;                            // the run ends in "Installation complete."
    std::map<std::string, std::string> files;  // every file below C:\RA\ afterwards, with its
                                               // contents
};

std::vector<MatrixRow> MatrixRows();
