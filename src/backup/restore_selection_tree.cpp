/*
 * Builds the restore tree from stored paths and keeps check states on it. Nodes live in one vector
 * indexed by NodeId, and each holds its parent, its children and its position among its siblings.
 * roots_ and the per-parent childByText maps let addPath reuse folders without scanning.
 * innerTextCount_ counts the texts of nodes below the roots, so a first component can usually be
 * resolved through rootByText_ alone. setTicked pushes a state down a subtree, and updateAncestors
 * then recomputes the parents upward.
 */
#include "backup/restore_selection_tree.h"

namespace ulvex {

void RestoreSelectionTree::clear()
{
    nodes_.clear();
    roots_.clear();
    rootByText_.clear();
    innerTextCount_.clear();
}

void RestoreSelectionTree::addPath(std::string_view path)
{
    if (path.empty())
        return;
    // Each '/'-terminated component is a folder. For "a/b/c", "a" and then "b" are looked up or
    // created, and "c" is always added as a new node under "b", even when a sibling already has
    // that text. For "/x" the empty first component is the root of empty text.
    NodeId parent = kNoNode;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
        const std::string_view component = path.substr(start, slash - start);
        NodeId found = kNoNode;
        if (parent == kNoNode) {
            found = findFirstComponent(component);
        } else {
            const auto& index = nodes_[parent].childByText;
            const auto it = index.find(std::string(component));
            if (it != index.end())
                found = it->second;
        }
        parent = found != kNoNode ? found : addNode(component, parent);
        start = slash + 1;
    }
    addNode(path.substr(start), parent);
}

RestoreSelectionTree::NodeId RestoreSelectionTree::findFirstComponent(std::string_view text) const
{
    const std::string key(text);
    const auto root = rootByText_.find(key);
    const auto inner = innerTextCount_.find(key);
    // When no inner node has this text, the first match in tree order must be a root, and
    // rootByText_ holds the first root of each text because emplace never replaces an entry.
    if (inner == innerTextCount_.end() || inner->second == 0)
        return root == rootByText_.end() ? kNoNode : root->second;
    // A node below a root has this text too: search in tree order.
    for (NodeId node : treeOrder())
        if (nodes_[node].text == key)
            return node;
    return kNoNode;
}

RestoreSelectionTree::NodeId RestoreSelectionTree::addNode(std::string_view text, NodeId parent)
{
    // The node is appended to nodes_ only at the end, because siblings may refer into
    // nodes_[parent], and growing nodes_ first could invalidate that reference.
    const auto id = static_cast<NodeId>(nodes_.size());
    Node node;
    node.text = std::string(text);
    node.parent = parent;
    auto& siblings = parent == kNoNode ? roots_ : nodes_[parent].children;
    // row is the sibling count before insertion, so the first child gets row 0. emplace keeps the
    // first node of each text, so later nodes with the same text are reachable only through
    // children.
    node.row = static_cast<int>(siblings.size());
    siblings.push_back(id);
    if (parent == kNoNode) {
        rootByText_.emplace(node.text, id);
    } else {
        nodes_[parent].childByText.emplace(node.text, id);
        ++innerTextCount_[node.text];
    }
    nodes_.push_back(std::move(node));
    return id;
}

std::string RestoreSelectionTree::displayText(NodeId node) const
{
    const std::string& t = nodes_[node].text;
    // Only an empty-text root that has children shows "/"; an empty-text file node shows its empty
    // text.
    return t.empty() && nodes_[node].parent == kNoNode && !isFile(node) ? std::string("/") : t;
}

std::string RestoreSelectionTree::storedPath(NodeId node) const
{
    // Collects the chain from node up to its root, then joins it root first; a root of empty text
    // above "x" gives "/x".
    std::vector<NodeId> chain;
    for (NodeId n = node; n != kNoNode; n = nodes_[n].parent)
        chain.push_back(n);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            path += '/';
        path += nodes_[*it].text;
    }
    return path;
}

std::vector<RestoreSelectionTree::NodeId> RestoreSelectionTree::treeOrder() const
{
    std::vector<NodeId> order;
    order.reserve(nodes_.size());
    // Roots and children are pushed in reverse so that the first one is popped first, giving a
    // preorder with siblings in their stored order.
    std::vector<NodeId> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        const NodeId node = stack.back();
        stack.pop_back();
        order.push_back(node);
        const auto& kids = nodes_[node].children;
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return order;
}

void RestoreSelectionTree::setTicked(NodeId node, bool ticked)
{
    const CheckState state = ticked ? CheckState::Ticked : CheckState::Unticked;
    std::vector<NodeId> stack{node};
    while (!stack.empty()) {
        const NodeId n = stack.back();
        stack.pop_back();
        nodes_[n].state = state;
        // Every descendant gets the same state, and the ancestors are then brought in line once,
        // starting from node.
        stack.insert(stack.end(), nodes_[n].children.begin(), nodes_[n].children.end());
    }
    updateAncestors(node);
}

void RestoreSelectionTree::updateAncestors(NodeId node)
{
    for (NodeId p = nodes_[node].parent; p != kNoNode; p = nodes_[p].parent) {
        bool anyTicked = false;
        bool anyOther = false;
        for (NodeId child : nodes_[p].children) {
            const CheckState s = nodes_[child].state;
            anyTicked = anyTicked || s != CheckState::Unticked;
            anyOther = anyOther || s != CheckState::Ticked;
        }
        // A parent is Ticked when every child is Ticked, Unticked when no child is Ticked or
        // Partly, and Partly otherwise; children Ticked and Unticked give Partly. The walk stops
        // at the first parent whose state does not change, since nothing above it can change
        // either.
        const CheckState next = !anyOther ? CheckState::Ticked : anyTicked ? CheckState::Partly : CheckState::Unticked;
        if (next == nodes_[p].state)
            return;
        nodes_[p].state = next;
    }
}

void RestoreSelectionTree::setAll(bool ticked)
{
    // No ancestor pass is needed, because a single state on every node is already consistent.
    for (Node& node : nodes_)
        node.state = ticked ? CheckState::Ticked : CheckState::Unticked;
}

int RestoreSelectionTree::fileCount() const
{
    int count = 0;
    // Leaves count as files. A folder node always gets a child in the same addPath call that
    // creates it, so no folder is counted.
    for (const Node& node : nodes_)
        count += node.children.empty() ? 1 : 0;
    return count;
}

int RestoreSelectionTree::tickedFileCount() const
{
    int count = 0;
    for (const Node& node : nodes_)
        count += node.children.empty() && node.state == CheckState::Ticked ? 1 : 0;
    return count;
}

} // namespace ulvex
