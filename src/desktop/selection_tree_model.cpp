/*
 * Presents a RestoreSelectionTree as a one-column Qt item model. Each index carries its NodeId in
 * internalId, and parent and row come from the tree itself. A check change is written to the tree;
 * the model then announces fresh check states for the node's whole subtree and for each ancestor,
 * and finally emits checksChanged. reload() resets all views after the tree was cleared or
 * refilled.
 */
#include "desktop/selection_tree_model.h"

#include "desktop/qt_text.h"

#include <QApplication>
#include <QStyle>

namespace ulvex::desktop {

using NodeId = RestoreSelectionTree::NodeId;

SelectionTreeModel::SelectionTreeModel(RestoreSelectionTree& tree, QObject* parent)
    : QAbstractItemModel(parent),
      tree_(tree),
      folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      fileIcon_(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
{
}

void SelectionTreeModel::reload()
{
    // An empty reset pair: views drop every index and query the tree again, which is needed after
    // its structure changed.
    beginResetModel();
    endResetModel();
}

void SelectionTreeModel::setAllTicked(bool ticked)
{
    tree_.setAll(ticked);
    for (NodeId root : tree_.roots())
        announceSubtree(root);
    emit checksChanged();
}

NodeId SelectionTreeModel::nodeOf(const QModelIndex& index) const
{
    // An invalid index maps to kNoNode, and index() treats an invalid parent as the root level.
    return index.isValid() ? static_cast<NodeId>(index.internalId()) : RestoreSelectionTree::kNoNode;
}

QModelIndex SelectionTreeModel::indexOf(NodeId node) const
{
    return node == RestoreSelectionTree::kNoNode ? QModelIndex() : createIndex(tree_.row(node), 0, quintptr(node));
}

QModelIndex SelectionTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // Top-level rows are the tree's roots; deeper rows are the children of the parent's node.
    const auto& siblings = parent.isValid() ? tree_.children(nodeOf(parent)) : tree_.roots();
    if (row >= static_cast<int>(siblings.size()))
        return {};
    return createIndex(row, 0, quintptr(siblings[static_cast<size_t>(row)]));
}

QModelIndex SelectionTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(tree_.parent(nodeOf(child)));
}

int SelectionTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(parent.isValid() ? tree_.children(nodeOf(parent)).size() : tree_.roots().size());
}

int SelectionTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant SelectionTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const NodeId node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return toQ(tree_.displayText(node));
    case Qt::DecorationRole:
        return tree_.isFile(node) ? fileIcon_ : folderIcon_;
    case Qt::CheckStateRole:
        // Partly maps to partially checked, the state the tree gives a folder whose contents are
        // mixed.
        switch (tree_.state(node)) {
        case CheckState::Ticked: return Qt::Checked;
        case CheckState::Partly: return Qt::PartiallyChecked;
        case CheckState::Unticked: return Qt::Unchecked;
        }
        return {};
    default:
        return {};
    }
}

bool SelectionTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    const NodeId node = nodeOf(index);
    // Any value other than Checked, partially checked included, unticks the node.
    tree_.setTicked(node, value.toInt() == Qt::Checked);
    announceSubtree(node);
    // Ticking a node can change every ancestor's state, for example to Partly, so each one up to
    // the root is announced.
    for (NodeId p = tree_.parent(node); p != RestoreSelectionTree::kNoNode; p = tree_.parent(p)) {
        const QModelIndex at = indexOf(p);
        emit dataChanged(at, at, {Qt::CheckStateRole});
    }
    emit checksChanged();
    return true;
}

void SelectionTreeModel::announceSubtree(NodeId node)
{
    const QModelIndex at = indexOf(node);
    emit dataChanged(at, at, {Qt::CheckStateRole});
    // One notice per folder for all its children: views repaint a range at
    // once instead of looking up every row.
    std::vector<NodeId> folders{node};
    // Walks the subtree depth-first with an explicit stack; files are not pushed because they have
    // no children.
    while (!folders.empty()) {
        const NodeId folder = folders.back();
        folders.pop_back();
        const auto& kids = tree_.children(folder);
        if (kids.empty())
            continue;
        emit dataChanged(indexOf(kids.front()), indexOf(kids.back()), {Qt::CheckStateRole});
        for (NodeId kid : kids)
            if (!tree_.isFile(kid))
                folders.push_back(kid);
    }
}

Qt::ItemFlags SelectionTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid item is user-checkable; without the user-tristate flag a click only toggles
    // between checked and unchecked.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

} // namespace ulvex::desktop
