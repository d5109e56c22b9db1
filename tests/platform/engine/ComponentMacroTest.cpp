#include <gtest/gtest.h>

#include "EngineProbe.h"
#include "ForwardRefHolder.h"
#include "ForwardRefTarget.h"

namespace {

// The declare/define form of the component macro copies and remaps exactly like the inline form.
TEST(ComponentMacro, DeclaredInHeaderDefinedInSourceCopiesAndRemaps) {
    EngineFixture f;
    GameObject* outside = GameObject::Create("Outside", f.scene);
    auto* far = outside->AddComponent<ForwardRefTarget>();
    GameObject* root = GameObject::Create("Root", f.scene);
    GameObject* child = GameObject::Create("Child", root);
    auto* near = child->AddComponent<ForwardRefTarget>();
    auto* holder = root->AddComponent<ForwardRefHolder>();
    holder->target = near;
    holder->others = {Ref<ForwardRefTarget>(near), Ref<ForwardRefTarget>(far)};
    holder->count = 3;

    GameObject* copy = Instantiate(*root);
    auto* copied = copy->GetComponent<ForwardRefHolder>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->TypeName(), "ForwardRefHolder");
    EXPECT_EQ(ForwardRefHolder::StaticTypeName(), "ForwardRefHolder");
    EXPECT_EQ(copied->count, 3);
    auto* copiedNear = copy->Find("Child")->GetComponent<ForwardRefTarget>();
    EXPECT_EQ(copied->target.get(), copiedNear);  // inside the copy: points into the copy
    ASSERT_EQ(copied->others.size(), 2u);
    EXPECT_EQ(copied->others[0].get(), copiedNear);
    EXPECT_EQ(copied->others[1].get(), far);  // outside the copy: unchanged
}

}  // namespace
