// The benchmark inputs. One 64-bit mixing generator drives both; the text is built word by word
// into lines no wider than a width chosen per paragraph, so lines, sentences and paragraphs all
// vary in length.
#include "bench/benchdata.h"

#include <algorithm>
#include <string>

namespace {

constexpr int VocabularySize = 12000;
constexpr int RankOffset = 8;  // flattens the head of the word frequencies

// A small mixing generator (one add, three shift-multiply rounds per number).
struct BenchRandomSource {
    std::uint64_t state;  // advances by a fixed odd constant per number
    std::uint64_t Next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in 0 .. bound - 1.
    unsigned Below(unsigned bound) { return static_cast<unsigned>(Next() % bound); }
    // A number in low .. high.
    int Between(int low, int high) { return low + static_cast<int>(Below(high - low + 1)); }
};

const char* const Onsets[] = {"b",  "c",  "d",  "f",  "g",  "h",  "j", "k",  "l",  "m",
                              "n",  "p",  "r",  "s",  "t",  "v",  "w", "st", "tr", "pl",
                              "gr", "ch", "sh", "th", "br", "cl", "",  "",   "",   "qu"};
const char* const Vowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "ai", "io", "y", "a", "e", "o"};
const char* const Codas[] = {"", "", "", "n", "r", "s", "t", "l", "nd", "st", "ng", "rt", "m"};

template <typename T, std::size_t N>
const char* Pick(BenchRandomSource& r, T (&list)[N]) {
    return list[r.Below(N)];
}

// An invented word of one to four syllables.
std::string MakeWord(BenchRandomSource& r) {
    std::string word;
    int syllables = 1 + static_cast<int>(r.Below(4)) / (r.Below(3) == 0 ? 1 : 2);
    for (int s = 0; s < syllables; ++s) {
        word += Pick(r, Onsets);
        word += Pick(r, Vowels);
        if (s + 1 == syllables || r.Below(3) == 0) word += Pick(r, Codas);
    }
    return word;
}

// Word ranks drawn with weight 1 / (rank + RankOffset): a few words are very common, most rare.
struct WordChooser {
    std::vector<std::string> words;  // the vocabulary, most common first
    std::vector<double> cumulative;  // running sum of the weights, by rank

    explicit WordChooser(BenchRandomSource& r) {
        double sum = 0;
        for (int rank = 0; rank < VocabularySize; ++rank) {
            words.push_back(MakeWord(r));
            sum += 1.0 / (rank + RankOffset);
            cumulative.push_back(sum);
        }
    }
    const std::string& Choose(BenchRandomSource& r) {
        double u = static_cast<double>(r.Next() >> 11) / 9007199254740992.0 * cumulative.back();
        auto at = std::upper_bound(cumulative.begin(), cumulative.end(), u);
        std::size_t rank = std::min<std::size_t>(at - cumulative.begin(), words.size() - 1);
        return words[rank];
    }
};

// Lines of words up to a width, ended with CR LF.
struct LineBuilder {
    BenchBytes& out;    // where finished lines go
    std::string line;   // the line being filled
    std::size_t width;  // the widest line of the paragraph

    void Add(const std::string& word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) End();
        if (!line.empty()) line += ' ';
        line += word;
    }
    void End() {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back('\r');
        out.push_back('\n');
        line.clear();
    }
};

// One sentence: a capital first, a comma now and then, and a closing mark.
void AddSentence(BenchRandomSource& r, WordChooser& chooser, LineBuilder& lines) {
    int count = r.Between(4, 18);
    for (int i = 0; i < count; ++i) {
        std::string word =
            r.Below(40) == 0 ? std::to_string(r.Between(2, 2100)) : chooser.Choose(r);
        if (i == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
        if (i + 1 == count) {
            unsigned mark = r.Below(12);
            word += mark == 0 ? "?" : mark == 1 ? "!" : ".";
        } else if (r.Below(9) == 0) {
            word += ',';
        }
        lines.Add(word);
    }
}

}  // namespace

BenchBytes BenchText(std::size_t size, std::uint32_t seed) {
    BenchRandomSource r{seed};
    WordChooser chooser(r);
    BenchBytes out;
    out.reserve(size + 256);
    LineBuilder lines{out, "", 72};
    while (out.size() < size) {
        lines.width = static_cast<std::size_t>(r.Between(60, 76));
        int sentences = r.Between(2, 7);
        for (int s = 0; s < sentences; ++s) AddSentence(r, chooser, lines);
        lines.End();
        lines.End();  // a blank line between paragraphs
    }
    out.resize(size);
    return out;
}

BenchBytes BenchRandom(std::size_t size, std::uint32_t seed) {
    BenchRandomSource r{seed};
    BenchBytes out(size);
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t v = r.Next();
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
            out[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
    return out;
}
