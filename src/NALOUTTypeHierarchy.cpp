// SPDX-License-Identifier: MIT
// The conformance hierarchy of linked records: the record's extension collection,
// and the registry's conformance test, supertypes, subtypes and extension sets, all
// by the walks of NALOUTTypeHierarchy.h.
#include "NALOUTTypeHierarchy.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

std::string NALOUTType::getExts() const {
    return detail::extensionCollection(detail::RecordGraph(), this);
}

bool NALOUTTypeMapping::conformsTo(const std::string& id, const std::string& parent) const {
    const detail::RecordGraph graph(&types);
    const detail::RecordGraph::Node start = graph.find(id);
    if (start == nullptr) {
        return false;
    }
    return id == parent || detail::reachesParent(graph, start, parent);
}

std::vector<std::string> NALOUTTypeMapping::getSupertypes(const std::string& id) const {
    const detail::RecordGraph graph(&types);
    const detail::RecordGraph::Node start = graph.find(id);
    return start == nullptr ? std::vector<std::string>() : detail::supertypes(graph, start, id);
}

std::vector<std::string> NALOUTTypeMapping::getSubtypes(const std::string& id) const {
    const detail::RecordGraph graph(&types);
    return detail::subtypes(graph, graph.find(id), id);
}

std::vector<std::string> NALOUTTypeMapping::getTypeExtSet(const std::string& id) const {
    const detail::RecordGraph graph(&types);
    const detail::RecordGraph::Node start = graph.find(id);
    return start == nullptr ? std::vector<std::string>() : detail::extensionSet(graph, start);
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
