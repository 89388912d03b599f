#pragma once

// The tree of an archive's stored paths in which the user ticks the files to
// restore. Qt-free: the selection dialog shows it, the restore procedures of
// the disk and FTP pages read it.
//
// - addPath() splits a stored path at '/': every component followed by '/'
//   is a folder (an existing node of that text is reused: among the current
//   parent's children, or for the first component the first node of that
//   text in tree order), the last component is always a new file node.
//   A path that starts with '/' gets a root node of empty text, shown as "/",
//   so joining the node texts with '/' gives the stored path back exactly.
// - Indexes per parent and for roots keep adding 100,000 paths fast.
// - A file is a node without children; a folder has children. Ticking a
//   folder ticks everything below it; a folder's state follows its children.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ulvex {

enum class CheckState : std::uint8_t { Unticked, Partly, Ticked };

class RestoreSelectionTree {
public:
    using NodeId = int;
    static constexpr NodeId kNoNode = -1;

    void clear();
    void addPath(std::string_view path);

    // ---- Structure ---------------------------------------------------------
    int nodeCount() const { return static_cast<int>(nodes_.size()); }
    const std::vector<NodeId>& roots() const { return roots_; }
    const std::vector<NodeId>& children(NodeId node) const { return nodes_[node].children; }
    NodeId parent(NodeId node) const { return nodes_[node].parent; }
    // Position among its parent's children (or among the roots).
    int row(NodeId node) const { return nodes_[node].row; }
    const std::string& text(NodeId node) const { return nodes_[node].text; }
    // What the tree shows: the text, "/" for the root of absolute paths.
    std::string displayText(NodeId node) const;
    bool isFile(NodeId node) const { return nodes_[node].children.empty(); }
    // The texts from the root down to `node` joined by '/'.
    std::string storedPath(NodeId node) const;
    // Every node in tree order (depth first, children in order).
    std::vector<NodeId> treeOrder() const;

    // ---- Check states ----------------------------------------------------------
    CheckState state(NodeId node) const { return nodes_[node].state; }
    // Ticks or clears `node` and everything below it; its ancestors follow.
    void setTicked(NodeId node, bool ticked);
    void setAll(bool ticked);

    // Number of files, and of files ticked.
    int fileCount() const;
    int tickedFileCount() const;

private:
    struct Node {
        std::string text;
        NodeId parent = kNoNode;
        int row = 0;
        CheckState state = CheckState::Unticked;
        std::vector<NodeId> children;
        // First child of each text (files included), for the lookups of addPath.
        std::unordered_map<std::string, NodeId> childByText;
    };

    NodeId addNode(std::string_view text, NodeId parent);
    NodeId findFirstComponent(std::string_view text) const;
    void updateAncestors(NodeId node);

    std::vector<Node> nodes_;
    std::vector<NodeId> roots_;
    std::unordered_map<std::string, NodeId> rootByText_;
    // Nodes below a root, per text: only when such a node exists can the
    // first match in tree order be another than the first root of that text.
    std::unordered_map<std::string, int> innerTextCount_;
};

} // namespace ulvex
