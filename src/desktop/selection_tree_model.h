#pragma once

// A Qt item model over a RestoreSelectionTree: one column, the node's text,
// a folder or file image and a tri-state check box. Ticking a node ticks
// everything below it; the folders above follow.

#include "backup/restore_selection_tree.h"

#include <QAbstractItemModel>
#include <QIcon>

namespace ulvex::desktop {

class SelectionTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit SelectionTreeModel(RestoreSelectionTree& tree, QObject* parent = nullptr);

    // The tree was cleared or filled: views start over.
    void reload();
    // Every check box changed at once (All, No).
    void setAllTicked(bool ticked);

    RestoreSelectionTree::NodeId nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(RestoreSelectionTree::NodeId node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A check box changed by the user or by setAllTicked.
    void checksChanged();

private:
    void announceSubtree(RestoreSelectionTree::NodeId node);

    RestoreSelectionTree& tree_;
    QIcon folderIcon_;
    QIcon fileIcon_;
};

} // namespace ulvex::desktop
