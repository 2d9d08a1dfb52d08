#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvx::vmtext {

enum class Pool { kInt, kUint, kDouble, kString, kNamespace, kName, kCount };

// The pool entries of a file by their encoded bytes, so that literal operands find an
// equal entry or add one. The tables precede the code that needs them, so the assembler
// runs twice: the first run learns which entries the literals add, the second writes them
// after each table's own entries, where the first run already gave them their indices.
class PoolEntries {
public:
    // Between the runs: what the first run added is now written with its table.
    void NextRun() {
        for (int p = 0; p < kPools; ++p) {
            known_[p].clear();
            tableEnd_[p] = kNotYet;
            written_[p] = std::move(wanted_[p]);
            wanted_[p].clear();
        }
        rerun_ = false;
    }

    // An entry a table holds at index; the first of equal entries is the one used.
    void Known(Pool pool, const std::string& bytes, uint32_t index) { known_[Slot(pool)].emplace(bytes, index); }

    // The added entries this run writes at the end of the table.
    const std::vector<std::string>& Added(Pool pool) const { return written_[Slot(pool)]; }

    // After the table: the index the first entry not in it takes.
    void TableEnd(Pool pool, uint32_t next) { tableEnd_[Slot(pool)] = next; }

    // The index of an entry; false when the table is not written yet, so none can be given.
    bool Intern(Pool pool, const std::string& bytes, uint32_t* index) {
        int p = Slot(pool);
        auto it = known_[p].find(bytes);
        if (it != known_[p].end()) {
            *index = it->second;
            return true;
        }
        if (tableEnd_[p] == kNotYet) {
            rerun_ = true;
            return false;
        }
        *index = static_cast<uint32_t>(tableEnd_[p] + wanted_[p].size());
        wanted_[p].push_back(bytes);
        known_[p].emplace(bytes, *index);
        rerun_ = true;
        return true;
    }

    // Something this run needed is only known at the end of the run.
    void NeedRerun() { rerun_ = true; }
    bool RerunNeeded() const { return rerun_; }

private:
    static constexpr int kPools = static_cast<int>(Pool::kCount);
    static constexpr int64_t kNotYet = -1;
    static int Slot(Pool pool) { return static_cast<int>(pool); }

    std::map<std::string, uint32_t> known_[kPools];
    int64_t tableEnd_[kPools] = {kNotYet, kNotYet, kNotYet, kNotYet, kNotYet, kNotYet};
    std::vector<std::string> wanted_[kPools];
    std::vector<std::string> written_[kPools];
    bool rerun_ = false;
};

}  // namespace qvx::vmtext
