// The script task's picture natives: whole pictures, divided pictures,
// buttons and particle fields by number. Each reads its arguments (the
// binder does, before the call), finds the object in the pool of its kind,
// then acts; an id without a live object of that kind changes nothing and
// reads as 0, 0.0 or false.
#include "scriptframe/game_script.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

using Transform = CGameScript_SpriteTransform;

// Pointers to the pool members, constant so that they can be template arguments. Each template
// below takes one as Pool and reaches the pool by this->*Pool, so one body serves several picture
// kinds, while an id is still looked up in the pool of its own kind.
constexpr auto kSprites = &CGameScript::m_SpritePool;
constexpr auto kDivides = &CGameScript::m_DivideSpritePool;
constexpr auto kButtons = &CGameScript::m_ButtonSpritePool;
constexpr auto kParticles = &CGameScript::m_ParticleSpritePool;

// The overloads let GetWidth and GetHeight stay one template each, chosen by the type the pool
// holds. Particle fields have no overload here, so asking for their size would not compile.
SIZE SizeOf(const CGameScript_SpriteTask& t) { return t.GetSize(); }
// A divided picture answers with the size of one cell, not of the whole sheet.
SIZE SizeOf(const CGameScript_DivideSpriteTask& t) { return t.GetCellSize(); }
SIZE SizeOf(const CGameScript_ButtonSpriteTask& t) { return t.GetSize(); }

}  // namespace

// Enabled means no more than that the pool finds the id; no flag of the object is asked. An id
// that belongs to a button reads false through IsEnableSprite.
template <auto Pool>
bool CGameScript::IsEnable(int id) {
  return (this->*Pool).Find(id) != nullptr;
}

template <auto Pool>
void CGameScript::SetLinear(int id, bool on) {
  if (auto* t = (this->*Pool).Find(id)) t->m_bLinear = on;
}

template <auto Pool>
bool CGameScript::IsLinear(int id) {
  auto* t = (this->*Pool).Find(id);
  return t != nullptr && t->m_bLinear;
}

// Writes the two fields directly. Buttons are not bound to this template: they move through
// SetButtonSpritePos.
template <auto Pool>
void CGameScript::SetPos(int id, int x, int y) {
  if (auto* t = (this->*Pool).Find(id)) {
    t->m_PosX = x;
    t->m_PosY = y;
  }
}

// Goes through the object's own setter, where position, scale and rotation are written straight
// into the fields.
template <auto Pool>
void CGameScript::SetBright(int id, int value) {
  if (auto* t = (this->*Pool).Find(id)) t->SetBright(value);
}

// Replaces the factors and the centre together, so a script that wants to change just one of them
// has to pass the other three again.
template <auto Pool>
void CGameScript::SetScale(int id, float x, float y, int centerX, int centerY) {
  if (auto* t = (this->*Pool).Find(id)) {
    t->m_ScaleX = x;
    t->m_ScaleY = y;
    t->m_ScaleCenterX = centerX;
    t->m_ScaleCenterY = centerY;
  }
}

// Takes three angles but a centre of just x and y. As with SetScale, all values are replaced in
// one call and stored as given.
template <auto Pool>
void CGameScript::SetRotate(int id, int x, int y, int z, int centerX, int centerY) {
  if (auto* t = (this->*Pool).Find(id)) {
    t->m_RotateX = x;
    t->m_RotateY = y;
    t->m_RotateZ = z;
    t->m_RotateCenterX = centerX;
    t->m_RotateCenterY = centerY;
  }
}

// The overload of SizeOf follows from the pool, so this is the picture's width for a whole picture
// or a button and the cell's width for a divided one.
template <auto Pool>
int CGameScript::GetWidth(int id) {
  auto* t = (this->*Pool).Find(id);
  return t != nullptr ? SizeOf(*t).cx : 0;
}

template <auto Pool>
int CGameScript::GetHeight(int id) {
  auto* t = (this->*Pool).Find(id);
  return t != nullptr ? SizeOf(*t).cy : 0;
}

// One getter for any plain field: Field is a pointer to the member, and the return type follows
// the member's type. Type{} is that type's zero, which is what a missing object reads as. A field
// of Transform works for each task type derived from it.
template <auto Pool, auto Field>
typename SqMemberType<decltype(Field)>::Type CGameScript::GetField(int id) {
  auto* t = (this->*Pool).Find(id);
  return t != nullptr ? t->*Field : typename SqMemberType<decltype(Field)>::Type{};
}

// Picks the cell to show, column first: (2, 0) puts 2 in m_NumX and 0 in m_NumY. The numbers are
// not compared with the picture's division here.
void CGameScript::SetDivideSpriteNum(int id, int column, int row) {
  if (auto* t = m_DivideSpritePool.Find(id)) {
    t->m_NumX = column;
    t->m_NumY = row;
  }
}

// Sets the flag that GetButtonSpriteEnableIntersect reads back. Two script names lead here.
void CGameScript::SetButtonSpriteEnableIntersect(int id, bool on) {
  if (auto* t = m_ButtonSpritePool.Find(id)) t->m_bHitTest = on;
}

bool CGameScript::GetButtonSpriteEnableIntersect(int id) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr && t->m_bHitTest;
}

// Like PushUpButtonSprite and DisableButtonSprite, it passes the order to the button and returns
// nothing; a script learns the outcome from the IsPush and IsDisable natives.
void CGameScript::PushDownButtonSprite(int id) {
  if (auto* t = m_ButtonSpritePool.Find(id)) t->PushDown();
}

void CGameScript::PushUpButtonSprite(int id) {
  if (auto* t = m_ButtonSpritePool.Find(id)) t->PushUp();
}

void CGameScript::DisableButtonSprite(int id) {
  if (auto* t = m_ButtonSpritePool.Find(id)) t->Disable();
}

// Tests a point the script supplies; the two natives after it ask about the mouse instead and need
// no coordinates.
bool CGameScript::IsIntersectButtonSprite(int id, int x, int y) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr && t->IsHitEnable(x, y);
}

bool CGameScript::IsIntersectMouseButtonSprite(int id) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr && t->IsMouseOver();
}

// Asks IsMouseEnter where the native above asks IsMouseOver.
bool CGameScript::IsIntersectMouseButtonSpriteFirst(int id) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr && t->IsMouseEnter();
}

// The script says push where the button says check: IsPush reads IsCheck, IsPushDown reads
// IsCheckOnNow and IsPushUp reads IsCheckOffNow.
bool CGameScript::IsPushButtonSprite(int id) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr && t->IsCheck();
}

bool CGameScript::IsPushDownButtonSprite(int id) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr && t->IsCheckOnNow();
}

bool CGameScript::IsPushUpButtonSprite(int id) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr && t->IsCheckOffNow();
}

bool CGameScript::IsDisableButtonSprite(int id) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr && t->IsDisable();
}

// Moves the button through SetPosition, and the two getters below read GetPosition. Keep the three
// together: binding GetField on m_PosX instead would go round the button's own methods.
void CGameScript::SetButtonSpritePos(int id, int x, int y) {
  if (auto* t = m_ButtonSpritePool.Find(id)) t->SetPosition(x, y);
}

int CGameScript::GetButtonSpritePosX(int id) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr ? t->GetPosition().x : 0;
}

int CGameScript::GetButtonSpritePosY(int id) {
  auto* t = m_ButtonSpritePool.Find(id);
  return t != nullptr ? t->GetPosition().y : 0;
}

// Binds the four picture kinds one after another. Naming a template with a pool here is also what
// makes the compiler build that version of it, so a kind has just the natives listed in its group.
void CGameScript::_RegisterSpriteNatives() {
  using S = CGameScript;
  // The getters every picture kind shares, by its name's stem.
  auto shared = [this]<auto Pool>(const std::string& stem) {
    // The stem goes into the middle of the name: "DivideSprite" gives "GetDivideSpriteBright" on
    // the divided pictures' pool.
    _RegisterNative<&S::GetField<Pool, &Transform::m_Bright>>("Get" + stem + "Bright");
    _RegisterNative<&S::GetField<Pool, &Transform::m_ScaleX>>("Get" + stem + "ScaleX");
    _RegisterNative<&S::GetField<Pool, &Transform::m_ScaleY>>("Get" + stem + "ScaleY");
    _RegisterNative<&S::GetField<Pool, &Transform::m_ScaleCenterX>>("Get" + stem + "ScaleCenterX");
    _RegisterNative<&S::GetField<Pool, &Transform::m_ScaleCenterY>>("Get" + stem + "ScaleCenterY");
    _RegisterNative<&S::GetField<Pool, &Transform::m_RotateX>>("Get" + stem + "RotateX");
    _RegisterNative<&S::GetField<Pool, &Transform::m_RotateY>>("Get" + stem + "RotateY");
    _RegisterNative<&S::GetField<Pool, &Transform::m_RotateZ>>("Get" + stem + "RotateZ");
    _RegisterNative<&S::GetField<Pool, &Transform::m_RotateCenterX>>("Get" + stem + "RotateCenterX");
    _RegisterNative<&S::GetField<Pool, &Transform::m_RotateCenterY>>("Get" + stem + "RotateCenterY");
  };

  _RegisterNative<&S::LoadSprite>("LoadSprite");
  // All four release names are bound to this same function, so the kind in the name makes no
  // difference to which code runs.
  _RegisterNative<&S::_ReleaseTaskById>("ReleaseSprite");
  _RegisterNative<&S::IsEnable<kSprites>>("IsEnableSprite");
  _RegisterNative<&S::SetLinear<kSprites>>("SetSpriteLinear");
  _RegisterNative<&S::SetPos<kSprites>>("SetSpritePos");
  _RegisterNative<&S::SetBright<kSprites>>("SetSpriteBright");
  _RegisterNative<&S::SetScale<kSprites>>("SetSpriteScale");
  _RegisterNative<&S::SetRotate<kSprites>>("SetSpriteRotate");
  _RegisterNative<&S::IsLinear<kSprites>>("IsSpriteLinear");
  _RegisterNative<&S::GetWidth<kSprites>>("GetSpriteWidth");
  _RegisterNative<&S::GetHeight<kSprites>>("GetSpriteHeight");
  // The position getters stay out of the shared set because buttons read theirs by other methods.
  _RegisterNative<&S::GetField<kSprites, &Transform::m_PosX>>("GetSpritePosX");
  _RegisterNative<&S::GetField<kSprites, &Transform::m_PosY>>("GetSpritePosY");
  // The pool cannot be deduced from the string argument, so the lambda's call operator is named
  // outright to pass it.
  shared.operator()<kSprites>("Sprite");

  _RegisterNative<&S::LoadDivideSprite>("LoadDivideSprite");
  _RegisterNative<&S::_ReleaseTaskById>("ReleaseDivideSprite");
  _RegisterNative<&S::IsEnable<kDivides>>("IsEnableDivideSprite");
  _RegisterNative<&S::SetLinear<kDivides>>("SetDivideSpriteLinear");
  _RegisterNative<&S::SetPos<kDivides>>("SetDivideSpritePos");
  _RegisterNative<&S::SetDivideSpriteNum>("SetDivideSpriteNum");
  _RegisterNative<&S::SetBright<kDivides>>("SetDivideSpriteBright");
  _RegisterNative<&S::SetScale<kDivides>>("SetDivideSpriteScale");
  _RegisterNative<&S::SetRotate<kDivides>>("SetDivideSpriteRotate");
  _RegisterNative<&S::IsLinear<kDivides>>("IsDivideSpriteLinear");
  _RegisterNative<&S::GetWidth<kDivides>>("GetDivideSpriteWidth");
  _RegisterNative<&S::GetHeight<kDivides>>("GetDivideSpriteHeight");
  _RegisterNative<&S::GetField<kDivides, &Transform::m_PosX>>("GetDivideSpritePosX");
  _RegisterNative<&S::GetField<kDivides, &Transform::m_PosY>>("GetDivideSpritePosY");
  // The cell numbers belong to the divided task itself, not to Transform; GetField takes them just
  // the same.
  _RegisterNative<&S::GetField<kDivides, &CGameScript_DivideSpriteTask::m_NumX>>("GetDivideSpriteNumX");
  _RegisterNative<&S::GetField<kDivides, &CGameScript_DivideSpriteTask::m_NumY>>("GetDivideSpriteNumY");
  shared.operator()<kDivides>("DivideSprite");

  _RegisterNative<&S::LoadButtonSprite>("LoadButtonSprite");
  _RegisterNative<&S::_ReleaseTaskById>("ReleaseButtonSprite");
  _RegisterNative<&S::IsEnable<kButtons>>("IsEnableButtonSprite");
  _RegisterNative<&S::SetButtonSpriteEnableIntersect>("SetButtonSpriteEnableIntersect");
  // A second name for the same method: it sets the same flag as the line above, with no separate
  // alpha mode behind it.
  _RegisterNative<&S::SetButtonSpriteEnableIntersect>("SetButtonSpriteEnableIntersectModeAlpha");
  _RegisterNative<&S::GetButtonSpriteEnableIntersect>("GetButtonSpriteEnableIntersect");
  _RegisterNative<&S::PushDownButtonSprite>("PushDownButtonSprite");
  _RegisterNative<&S::PushUpButtonSprite>("PushUpButtonSprite");
  _RegisterNative<&S::DisableButtonSprite>("DisableButtonSprite");
  _RegisterNative<&S::IsIntersectButtonSprite>("IsIntersectButtonSprite");
  _RegisterNative<&S::IsIntersectMouseButtonSprite>("IsIntersectMouseButtonSprite");
  _RegisterNative<&S::IsIntersectMouseButtonSpriteFirst>("IsIntersectMouseButtonSpriteFirst");
  _RegisterNative<&S::IsPushButtonSprite>("IsPushButtonSprite");
  _RegisterNative<&S::IsPushDownButtonSprite>("IsPushDownButtonSprite");
  _RegisterNative<&S::IsPushUpButtonSprite>("IsPushUpButtonSprite");
  _RegisterNative<&S::IsDisableButtonSprite>("IsDisableButtonSprite");
  _RegisterNative<&S::SetButtonSpritePos>("SetButtonSpritePos");
  _RegisterNative<&S::SetBright<kButtons>>("SetButtonSpriteBright");
  _RegisterNative<&S::SetScale<kButtons>>("SetButtonSpriteScale");
  _RegisterNative<&S::SetRotate<kButtons>>("SetButtonSpriteRotate");
  _RegisterNative<&S::GetWidth<kButtons>>("GetButtonSpriteWidth");
  _RegisterNative<&S::GetHeight<kButtons>>("GetButtonSpriteHeight");
  _RegisterNative<&S::GetButtonSpritePosX>("GetButtonSpritePosX");
  _RegisterNative<&S::GetButtonSpritePosY>("GetButtonSpritePosY");
  shared.operator()<kButtons>("ButtonSprite");

  // Particle fields get loading, release, the live check and brightness, but neither the shared
  // getters nor position, scale or rotation.
  _RegisterNative<&S::LoadParticleSprite>("LoadParticleSprite");
  _RegisterNative<&S::_ReleaseTaskById>("ReleaseParticleSprite");
  _RegisterNative<&S::IsEnable<kParticles>>("IsEnableParticleSprite");
  // Bound twice under the one name; the second binding replaces the first.
  _RegisterNative<&S::SetBright<kParticles>>("SetParticleSpriteBright");
  _RegisterNative<&S::SetBright<kParticles>>("SetParticleSpriteBright");
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
