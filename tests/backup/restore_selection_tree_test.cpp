// The tree of stored paths the user ticks files in.
#include "backup/restore_selection_tree.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

using NodeId = RestoreSelectionTree::NodeId;

// Looks among the roots when parent is kNoNode, else among parent's children, and returns the
// first node whose text matches, or kNoNode.
NodeId child(const RestoreSelectionTree& tree, NodeId parent, const std::string& text)
{
    for (NodeId node : parent == RestoreSelectionTree::kNoNode ? tree.roots() : tree.children(parent))
        if (tree.text(node) == text)
            return node;
    return RestoreSelectionTree::kNoNode;
}

TEST(RestoreSelectionTree, SharesFoldersAndRebuildsStoredPaths)
{
    RestoreSelectionTree tree;
    tree.addPath("/data/A/x.txt");
    tree.addPath("/data/A/B/y.txt");
    // An empty path adds no file, so fileCount stays 2 after three calls.
    tree.addPath("");
    ASSERT_EQ(tree.roots().size(), 1u);
    const NodeId root = tree.roots()[0];
    // The leading '/' of both paths leads to one shared root node, shown as '/'.
    EXPECT_EQ(tree.displayText(root), "/");
    const NodeId a = child(tree, child(tree, root, "data"), "A");
    ASSERT_NE(a, RestoreSelectionTree::kNoNode);
    ASSERT_EQ(tree.children(a).size(), 2u);
    // Children keep insertion order: the file x.txt came before folder B.
    EXPECT_EQ(tree.text(tree.children(a)[0]), "x.txt");
    EXPECT_TRUE(tree.isFile(tree.children(a)[0]));
    const NodeId b = tree.children(a)[1];
    EXPECT_FALSE(tree.isFile(b));
    // storedPath rebuilds the full path from the node chain, leading '/' included.
    EXPECT_EQ(tree.storedPath(tree.children(b)[0]), "/data/A/B/y.txt");
    EXPECT_EQ(tree.fileCount(), 2);
}

TEST(RestoreSelectionTree, SamePathTwiceGivesTwoFilesAndCaseMatters)
{
    RestoreSelectionTree tree;
    tree.addPath("/d/a.txt");
    // Equal paths are not merged into one file: this gives two file nodes under d. /D becomes a
    // separate folder because names match with case.
    tree.addPath("/d/a.txt");
    tree.addPath("/D/a.txt");
    tree.addPath("plain");
    EXPECT_EQ(tree.fileCount(), 4);
    const NodeId d = child(tree, tree.roots()[0], "d");
    EXPECT_EQ(tree.children(d).size(), 2u);
    EXPECT_NE(child(tree, tree.roots()[0], "D"), RestoreSelectionTree::kNoNode);
    // A path without '/' is a root file.
    ASSERT_EQ(tree.roots().size(), 2u);
    EXPECT_TRUE(tree.isFile(tree.roots()[1]));
}

TEST(RestoreSelectionTree, FirstComponentMatchesFirstNodeInTreeOrder)
{
    RestoreSelectionTree tree;
    tree.addPath("/r/x/f1");
    // The first component is searched through the whole tree in order, so x under /r is found and
    // f2 lands there with stored path /r/x/f2, and no new root is made.
    tree.addPath("x/f2");   // "x" is met below the first root before any root "x"
    const NodeId x = child(tree, child(tree, tree.roots()[0], "r"), "x");
    EXPECT_EQ(tree.children(x).size(), 2u);
    EXPECT_EQ(tree.roots().size(), 1u);
    EXPECT_EQ(tree.storedPath(tree.children(x)[1]), "/r/x/f2");
}

TEST(RestoreSelectionTree, ChecksFollowChildrenAndCount)
{
    RestoreSelectionTree tree;
    for (const char* p : {"/a/1", "/a/2", "/a/b/3", "/c/4"})
        tree.addPath(p);
    tree.setAll(true);
    EXPECT_EQ(tree.tickedFileCount(), 4);
    const NodeId a = child(tree, tree.roots()[0], "a");
    const NodeId b = child(tree, a, "b");
    // Unticking the only file under b makes b Unticked and its ancestors Partly, and the ticked
    // count drops by one.
    tree.setTicked(tree.children(b)[0], false);
    EXPECT_EQ(tree.state(b), CheckState::Unticked);
    EXPECT_EQ(tree.state(a), CheckState::Partly);
    EXPECT_EQ(tree.state(tree.roots()[0]), CheckState::Partly);
    EXPECT_EQ(tree.tickedFileCount(), 3);
    // Unticking a folder unticks every file below it; only /c/4 stays ticked.
    tree.setTicked(a, false);
    EXPECT_EQ(tree.tickedFileCount(), 1);
    // Ticking a root ticks all descendants, including folders unticked before.
    tree.setTicked(tree.roots()[0], true);
    EXPECT_EQ(tree.state(b), CheckState::Ticked);
    EXPECT_EQ(tree.tickedFileCount(), 4);
    tree.setAll(false);
    EXPECT_EQ(tree.tickedFileCount(), 0);
}

} // namespace
} // namespace ulvex
