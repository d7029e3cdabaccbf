#pragma once

#include "numerics/leptonmini/operation.h"

#include <iosfwd>
#include <vector>

namespace LeptonMini {

class ParsedExpression;

// A node of an expression tree. It owns its operation and, by value, its whole subtree.
class ExpressionTreeNode
{
public:
    ExpressionTreeNode();
    // The constructors taking an operation own it once they succeed; when the number of
    // children does not fit the operation they throw and the caller still owns it.
    explicit ExpressionTreeNode(Operation *operation);
    // Children are taken by value: pass temporaries to move them in instead of copying.
    ExpressionTreeNode(Operation *operation, ExpressionTreeNode child);
    ExpressionTreeNode(Operation *operation, ExpressionTreeNode child1, ExpressionTreeNode child2);
    ExpressionTreeNode(Operation *operation, const std::vector<ExpressionTreeNode> &children);
    ExpressionTreeNode(Operation *operation, std::vector<ExpressionTreeNode> &&children);
    ExpressionTreeNode(const ExpressionTreeNode &node);
    ExpressionTreeNode(ExpressionTreeNode &&node) noexcept;
    ExpressionTreeNode &operator=(const ExpressionTreeNode &node);
    ExpressionTreeNode &operator=(ExpressionTreeNode &&node) noexcept;
    ~ExpressionTreeNode();

    const Operation &getOperation() const { return *m_operation; }
    bool hasOperation() const { return m_operation != nullptr; }
    const std::vector<ExpressionTreeNode> &getChildren() const { return m_children; }

    bool operator==(const ExpressionTreeNode &node) const;
    bool operator!=(const ExpressionTreeNode &node) const;

    // Gives equal subtrees equal tags; `examples` is empty at the start of a walk.
    void assignTags(std::vector<const ExpressionTreeNode *> &examples) const;
    int tag() const { return m_tag; }

private:
    friend struct TagWalker;
    friend class ParsedExpression;
    void checkArguments() const;

    Operation *m_operation = nullptr;
    std::vector<ExpressionTreeNode> m_children;
    // Written by assignTags on otherwise read-only trees; not copied.
    mutable int m_tag = -1;
};

std::ostream &operator<<(std::ostream &out, const ExpressionTreeNode &node);

} // namespace LeptonMini
