// SPDX-License-Identifier: MIT
// The answers of a table's queries as text, one entry per query and kDamaged
// where the query found damage, so that the answers of an intact table and of a
// damaged one compare entry by entry.
#ifndef NALOUT_TEST_ANSWER_LIST_H
#define NALOUT_TEST_ANSWER_LIST_H

#include <string>
#include <vector>

#include "table/NALOUTTypeTable.h"

namespace nalout_test {

constexpr char kDamaged[] = "<damaged>";

class AnswerList {
  public:
    // query() gives the answer as text.
    template <typename Query>
    void add(Query query) {
        try {
            answers.push_back(query());
        } catch (const NALO::TALVEN::UTILS::detail::DamagedTable&) {
            answers.push_back(kDamaged);
        }
    }
    // A list answer as one text, each word followed by '|'.
    static std::string words(const std::vector<std::string>& list) {
        std::string text;
        for (const std::string& word : list) {
            text += word + "|";
        }
        return text;
    }

    std::vector<std::string> answers;
};

}  // namespace nalout_test

#endif  // NALOUT_TEST_ANSWER_LIST_H
