// Every text the page shows, in English, French and Simplified Chinese, and the one lookup the
// page needs from this module (`tr`, for the hover help). The page controller paints captions
// and tips from these tables and paints them again on every change of language.
//
// Conventions the tables keep:
// - Each entry holds one member per language code; `t` is the text (a tooltip's title), `b` a
//   tooltip's body. The French and Chinese members carry `reviewed` (a second reader has checked
//   them), and a caption carries `sameAsEn` where its translation is the English text itself, or
//   `termNote`, a remark for the next translator. The page reads only `t` and `b`.
// - {name} marks a token: a number or a file name the caller formats. Every language of an entry
//   has the same tokens. A wording that depends on a state gets one key per state.
// - French: a no-break space (U+00A0) before : ; ! ? % and » and after «, and between a number
//   and its unit; apostrophe U+2019; "frame" is "trame".
// - Chinese: full-width punctuation inside Han text, one ordinary space between a run of Latin
//   letters or digits and a run of Han characters, no thin spaces; "bank" is 波表库, "frame" 帧.
// - Invisible characters are written as escapes (\u00A0 no-break space, \u200A hair space).
//
// This module imports nothing: if it fails to load, the page keeps its English markup.

export const LANGUAGES = Object.freeze(["en", "fr", "zh-Hans"]);

// Hover help: a title and a body for each control or panel. A parameter's control uses the
// parameter's id as its key. The titles also serve as accessible names.
export const I18N = deepFreeze({
  "settings": {
    en: { t: "Settings", b: "Choose the language of the interface and switch this hover help off or on. The language is saved with the session; the help switch is remembered on this computer." },
    fr: { t: "Réglages", b: "Choisissez la langue de l’interface et coupez ou rétablissez cette aide au survol. La langue est enregistrée avec la session\u00A0; le réglage de l’aide est mémorisé sur cet ordinateur.", reviewed: false },
    "zh-Hans": { t: "设置", b: "选择界面语言，并开关这项悬停帮助。语言随会话一起保存；帮助开关记在这台电脑上。", reviewed: false },
  },
  "lang-select": {
    en: { t: "Language", b: "The language of the labels on this page and of this hover help. Value readouts, file names and the Bank menu stay in English." },
    fr: { t: "Langue", b: "La langue des libellés de cette page et de cette aide au survol. Les valeurs affichées, les noms de fichiers et le menu Banque restent en anglais.", reviewed: false },
    "zh-Hans": { t: "语言", b: "本页标签和这份悬停帮助所用的语言。数值读数、文件名和波表库菜单始终保持英文。", reviewed: false },
  },
  "tips-toggle": {
    en: { t: "Hover help", b: "Turns these hover explanations off or back on. The switch is remembered on this computer, so it follows you from one project to the next." },
    fr: { t: "Aide au survol", b: "Coupe ces explications au survol ou les rétablit. Le réglage est mémorisé sur cet ordinateur et vous suit d’un projet à l’autre.", reviewed: false },
    "zh-Hans": { t: "悬停帮助", b: "关闭或重新开启这些悬停说明。该开关记在这台电脑上，因此会从一个项目跟随你到下一个项目。", reviewed: false },
  },
  "bank": {
    en: { t: "Bank", b: "Chooses the bank of frames that Position scans through. The five built-in banks are computed from formulas, 32 frames each, and each runs from a simple tone to a rich one; Imported plays frames sliced from your own audio. Switching banks under a held note crossfades without a click." },
    fr: { t: "Banque", b: "Choisit la banque de trames que Position parcourt. Les cinq banques intégrées sont calculées par des formules, 32 trames chacune, et vont chacune d’un son simple à un son riche\u00A0; «\u00A0Imported\u00A0» joue les trames découpées dans votre propre audio. Changer de banque pendant une note tenue se fait en fondu, sans clic.", reviewed: false },
    "zh-Hans": { t: "波表库", b: "选择“位置”所扫描的波表库。五个内置波表库由公式算出，每个 32 帧，都从简单的音色过渡到丰富的音色；Imported 播放从你自己的音频切出的帧。按住音符时切换波表库会交叉淡化，不会有咔嗒声。", reviewed: false },
  },
  "importBtn": {
    en: { t: "Import Audio", b: "Turns an audio file (WAV, AIFF, FLAC or Ogg) into a bank of your own: it is sliced into frames of 2048 samples, up to 256 of them, and the Bank menu switches to Imported. You can also drop a file anywhere on this page. The imported bank is saved with your project." },
    fr: { t: "Importer de l’audio", b: "Transforme un fichier audio (WAV, AIFF, FLAC ou Ogg) en banque personnelle\u00A0: il est découpé en trames de 2048 échantillons, 256 au plus, et le menu Banque passe sur «\u00A0Imported\u00A0». Vous pouvez aussi déposer un fichier n’importe où sur cette page. La banque importée est enregistrée avec votre projet.", reviewed: false },
    "zh-Hans": { t: "导入音频", b: "把音频文件（WAV、AIFF、FLAC 或 Ogg）变成你自己的波表库：文件每 2048 个采样切成一帧，最多 256 帧，波表库菜单随即切换到 Imported。也可以把文件拖放到本页任意位置。导入的波表库会随项目一起保存。", reviewed: false },
  },
  "sourceReadout": {
    en: { t: "Source", b: "Where the current bank comes from (a built-in formula or the file you imported) and how many frames it holds. When an import fails, the reason shows here and the bank you had stays unchanged." },
    fr: { t: "Source", b: "D’où vient la banque actuelle (une formule intégrée ou le fichier importé) et combien de trames elle contient. Si un import échoue, la raison s’affiche ici et la banque en place reste inchangée.", reviewed: false },
    "zh-Hans": { t: "来源", b: "当前波表库的来源（内置公式或你导入的文件）及其帧数。导入失败时，原因会显示在这里，原有的波表库保持不变。", reviewed: false },
  },
  "bankWrap": {
    en: { t: "Bank Stack", b: "Every frame of the bank as a stack of cards, frame 1 at the front and the last frame at the back. The brass diamond marks the Position knob; the green ring marks the position actually read once the LFO and the envelope have moved it. Drag up or down, or turn the wheel, to scan." },
    fr: { t: "Pile de la banque", b: "Toutes les trames de la banque, empilées comme des cartes\u00A0: la trame 1 devant, la dernière au fond. Le losange doré marque le bouton Position\u00A0; l’anneau vert, la position réellement lue une fois que le LFO et l’enveloppe l’ont déplacée. Glissez vers le haut ou le bas, ou tournez la molette, pour balayer.", reviewed: false },
    "zh-Hans": { t: "波表库堆叠", b: "波表库的每一帧像一叠卡片：第 1 帧在最前，最后一帧在最后。黄铜色菱形标出“位置”旋钮；绿色圆环标出经 LFO 和包络移动后实际读取的位置。上下拖动或滚动滚轮即可扫描。", reviewed: false },
  },
  "cycleWrap": {
    en: { t: "Current Cycle", b: "The single cycle of 2048 samples being read right now, drawn with 256 points; with no note held, the frame under the knob. With Bit Depth below Full you see the quantiser’s staircase over a faint copy of the original. On an imported bank an amber mark shows where the loop seam jumps." },
    fr: { t: "Cycle courant", b: "Le cycle unique de 2048 échantillons lu en ce moment, tracé sur 256 points\u00A0; sans note tenue, la trame sous le bouton. Avec une résolution inférieure à Full, l’escalier du quantificateur apparaît sur une copie pâle de l’original. Sur une banque importée, une marque ambrée montre le saut à la jointure de la boucle.", reviewed: false },
    "zh-Hans": { t: "当前周期", b: "此刻正在读取的那一个 2048 个采样的周期，以 256 个点绘制；未按音符时显示旋钮所在的帧。位深低于 Full 时，可以看到量化器的阶梯叠在原波形的淡色副本上。导入的波表库上，琥珀色标记指出循环接缝处的跳变。", reviewed: false },
  },
  "harmWrap": {
    en: { t: "Harmonics", b: "The levels of harmonics 1 to 32 of the current cycle, in dB relative to the strongest one, down to −60. While a note plays with Band-limiting on, the harmonics its octave copy leaves out appear as dashed ghosts; with Band-limiting off, those above half the sample rate turn orange-red: they fold back as aliasing." },
    fr: { t: "Harmoniques", b: "Le niveau des harmoniques 1 à 32 du cycle courant, en dB par rapport à la plus forte, jusqu’à −60. Quand une note joue avec la limite de bande active, les harmoniques que sa copie d’octave supprime apparaissent en pointillés\u00A0; sans limite de bande, celles au-delà de la moitié de la fréquence d’échantillonnage virent au rouge orangé\u00A0: elles se replient (aliasing).", reviewed: false },
    "zh-Hans": { t: "谐波", b: "当前周期第 1 到 32 次谐波的电平，以最强的谐波为 0 dB，最低到 −60 dB。限带开启且有音符发声时，被限带副本去掉的谐波显示为虚线轮廓；限带关闭时，高于采样率一半的谐波变成橙红色：它们会折回，形成混叠。", reviewed: false },
  },
  "position": {
    en: { t: "Position", b: "Scans the bank, from the first frame (fully left) to the last (fully right). Listen to the timbre change as you turn it; the LFO and the mod envelope add their movement on top. The line under the knob shows the frame number." },
    fr: { t: "Position", b: "Parcourt la banque, de la première trame (tout à gauche) à la dernière (tout à droite). Écoutez le timbre changer en tournant\u00A0; le LFO et l’enveloppe de modulation ajoutent leur mouvement par-dessus. La ligne sous le bouton indique le numéro de trame.", reviewed: false },
    "zh-Hans": { t: "位置", b: "在波表库中扫描：旋到最左是第一帧，旋到最右是最后一帧。转动时留意音色的变化；LFO 和调制包络会在此之上叠加各自的运动。旋钮下方的一行显示帧号。", reviewed: false },
  },
  "interp": {
    en: { t: "Interpolation", b: "On: the oscillator blends the two neighbouring frames, so a scan morphs smoothly. Off: it plays one whole frame at a time and moves to the next only at the end of a cycle, which gives the stepped sound of early wavetable synths." },
    fr: { t: "Interpolation", b: "Oui\u00A0: l’oscillateur mélange les deux trames voisines, et le balayage devient un fondu continu. Non\u00A0: il joue une trame entière à la fois et ne passe à la suivante qu’à la fin d’un cycle, d’où le son en paliers des premiers synthés à table d’ondes.", reviewed: false },
    "zh-Hans": { t: "插值", b: "开：振荡器混合相邻的两帧，扫描时平滑过渡。关：每次完整播放一帧，只在一个周期结束时才换到下一帧，这正是早期波表合成器那种阶梯式的声音。", reviewed: false },
  },
  "bandlimit": {
    en: { t: "Band-limiting", b: "On: each note plays a copy of the frame that keeps only the harmonics below half the sample rate (one copy per octave), so high notes stay clean. Off: the full frame, with 1023 harmonics, plays at every pitch, and on high notes the harmonics above that limit fold back as wrong-way tones (aliasing)." },
    fr: { t: "Limite de bande", b: "Oui\u00A0: chaque note joue une copie de la trame qui ne garde que les harmoniques sous la moitié de la fréquence d’échantillonnage (une copie par octave), et les aigus restent propres. Non\u00A0: la trame complète, avec 1023 harmoniques, joue à toutes les hauteurs, et dans l’aigu les harmoniques au-delà de cette limite se replient en sons qui vont à l’envers (aliasing).", reviewed: false },
    "zh-Hans": { t: "限带", b: "开：每个音符播放该帧的一个副本，只保留低于采样率一半的谐波（每个八度一个副本），高音因此保持干净。关：所有音高都播放含 1023 个谐波的完整帧，弹高音时超出该限度的谐波会折回，成为反向移动的音（混叠）。", reviewed: false },
  },
  "bit_depth": {
    en: { t: "Bit Depth", b: "Reduces the oscillator’s resolution from Full down to 3 bits. Fewer bits turn the wave into a staircase and add a gritty, grainy noise; watch the steps appear in the Current Cycle view. Full switches the reduction off." },
    fr: { t: "Résolution en bits", b: "Réduit la résolution de l’oscillateur de Full jusqu’à 3\u00A0bits. Moins de bits changent l’onde en escalier et ajoutent un bruit granuleux\u00A0; regardez les marches apparaître dans la vue Cycle courant. Full désactive la réduction.", reviewed: false },
    "zh-Hans": { t: "位深", b: "把振荡器的分辨率从 Full 一直降到 3 位。位数越少，波形越像阶梯，并带来粗粝的颗粒噪声；可以在“当前周期”视图中看到台阶出现。Full 表示不降位。", reviewed: false },
  },
  "lfo_sync": {
    en: { t: "LFO Sync", b: "Free: the LFO runs at its own rate in Hz. Tempo: one LFO cycle lasts a note value of the host’s tempo (the Division knob), and while the host plays the LFO follows the song position, so each bar brings the same movement." },
    fr: { t: "Synchro du LFO", b: "Libre\u00A0: le LFO tourne à sa propre vitesse, en Hz. Tempo\u00A0: un cycle de LFO dure une valeur de note au tempo de l’hôte (bouton Division), et pendant la lecture le LFO suit la position du morceau, si bien que chaque mesure apporte le même mouvement.", reviewed: false },
    "zh-Hans": { t: "LFO 同步", b: "自由：LFO 以自己的速率（Hz）运行。同步：一个 LFO 周期等于宿主速度下的一个音符时值（由“时值”旋钮设定），宿主播放时 LFO 跟随歌曲位置，因此每一小节都带来相同的运动。", reviewed: false },
  },
  "lfo_shape": {
    en: { t: "LFO Shape", b: "The wave the LFO follows: sine, triangle, saw, square, or sample and hold, which jumps to a new random value at each cycle. Smooth shapes glide through the bank; square and sample and hold make the position jump." },
    fr: { t: "Forme du LFO", b: "L’onde que suit le LFO\u00A0: sinus, triangle, dent de scie, carré, ou échantillonneur-bloqueur, qui saute à une nouvelle valeur aléatoire à chaque cycle. Les formes douces glissent à travers la banque\u00A0; le carré et l’échantillonneur-bloqueur font sauter la position.", reviewed: false },
    "zh-Hans": { t: "LFO 波形", b: "LFO 所走的波形：正弦、三角、锯齿、方波，或采样保持（每个周期跳到一个新的随机值）。平滑的波形在波表库中滑行；方波和采样保持让位置跳变。", reviewed: false },
  },
  "lfo_rate": {
    en: { t: "LFO Rate", b: "How fast the LFO moves the position, from 0.01 to 20 Hz. Slow rates drift gradually through the bank; fast ones blur into a buzzing, vibrating timbre." },
    fr: { t: "Vitesse du LFO", b: "La vitesse à laquelle le LFO déplace la position, de 0,01 à 20\u00A0Hz. Lente, elle dérive doucement à travers la banque\u00A0; rapide, elle se fond en un timbre qui vibre et bourdonne.", reviewed: false },
    "zh-Hans": { t: "LFO 速率", b: "LFO 移动位置的快慢，范围 0.01 到 20 Hz。慢速时在波表库中缓缓漂移；快速时会融成一种嗡嗡振动的音色。", reviewed: false },
  },
  "lfo_div": {
    en: { t: "LFO Division", b: "With Sync on Tempo: the length of one LFO cycle as a note value of the host’s tempo, from 4 bars down to a sixteenth-note triplet. A dot marks dotted values, a T triplets." },
    fr: { t: "Division du LFO", b: "Avec la synchro sur Tempo\u00A0: la durée d’un cycle de LFO en valeur de note au tempo de l’hôte, de 4 mesures jusqu’au triolet de doubles croches. Un point marque les valeurs pointées, un T les triolets.", reviewed: false },
    "zh-Hans": { t: "LFO 时值", b: "同步模式下：一个 LFO 周期的长度，以宿主速度下的音符时值表示，从 4 小节到十六分音符三连音。带点的是附点时值，带 T 的是三连音。", reviewed: false },
  },
  "lfo_depth": {
    en: { t: "LFO Depth", b: "How far the LFO moves the position: at full depth it swings up to half the bank either side of the Position knob. At 0 the LFO has no effect; the lamp beside the LFO title glows with its movement." },
    fr: { t: "Profondeur du LFO", b: "L’ampleur avec laquelle le LFO déplace la position\u00A0: à fond, il balance jusqu’à une demi-banque de chaque côté du bouton Position. À 0, le LFO est sans effet\u00A0; le voyant près du titre LFO s’allume au rythme de son mouvement.", reviewed: false },
    "zh-Hans": { t: "LFO 深度", b: "LFO 移动位置的幅度：开到最大时，会在“位置”旋钮两侧各摆动最多半个波表库。为 0 时 LFO 不起作用；LFO 标题旁的小灯随其运动闪亮。", reviewed: false },
  },
  "menvCanvas": {
    en: { t: "Mod Envelope", b: "The shape of the modulation envelope, which moves the position with each note: it rises during the attack, falls to the sustain level during the decay and returns to 0 at release; Amount sets how far and which way. While a note sounds, a dashed line shows its current level." },
    fr: { t: "Enveloppe de modulation", b: "La forme de l’enveloppe de modulation, qui déplace la position à chaque note\u00A0: elle monte pendant l’attaque, descend au niveau de maintien pendant le déclin et revient à 0 au relâchement\u00A0; Intensité règle jusqu’où et dans quel sens. Pendant qu’une note sonne, un trait pointillé montre son niveau.", reviewed: false },
    "zh-Hans": { t: "调制包络", b: "调制包络的形状，它随每个音符移动位置：起音时上升，衰减时降到保持电平，释音时回到 0；“调制量”决定移动多远、朝哪个方向。音符发声时，一条虚线显示它当前的电平。", reviewed: false },
  },
  "menv_attack": {
    en: { t: "Mod Env Attack", b: "Time the modulation envelope takes to rise from 0 to its peak when a note starts, from 1 ms to 10 s. With Amount turned up, listen to the timbre travel through the bank." },
    fr: { t: "Attaque (env. de modulation)", b: "Le temps que met l’enveloppe de modulation pour monter de 0 à son maximum au début d’une note, de 1\u00A0ms à 10\u00A0s. Avec l’intensité montée, écoutez le timbre voyager dans la banque.", reviewed: false },
    "zh-Hans": { t: "调制包络起音", b: "音符开始时，调制包络从 0 升到峰值所用的时间，范围 1 ms 到 10 s。把调制量调高，听音色在波表库中移动。", reviewed: false },
  },
  "menv_decay": {
    en: { t: "Mod Env Decay", b: "Time the modulation envelope takes to fall from its peak to the sustain level, from 1 ms to 10 s." },
    fr: { t: "Déclin (env. de modulation)", b: "Le temps que met l’enveloppe de modulation pour redescendre de son maximum au niveau de maintien, de 1\u00A0ms à 10\u00A0s.", reviewed: false },
    "zh-Hans": { t: "调制包络衰减", b: "调制包络从峰值降到保持电平所用的时间，范围 1 ms 到 10 s。", reviewed: false },
  },
  "menv_sustain": {
    en: { t: "Mod Env Sustain", b: "The level the modulation envelope holds while the key stays down. At 0 the position settles back on the knob’s setting once the decay is over." },
    fr: { t: "Maintien (env. de modulation)", b: "Le niveau que garde l’enveloppe de modulation tant que la touche reste enfoncée. À 0, la position revient au réglage du bouton une fois le déclin terminé.", reviewed: false },
    "zh-Hans": { t: "调制包络保持", b: "按住琴键期间调制包络保持的电平。为 0 时，衰减结束后位置回到旋钮的设定。", reviewed: false },
  },
  "menv_release": {
    en: { t: "Mod Env Release", b: "Time the modulation envelope takes to return to 0 after the key is released, from 1 ms to 10 s." },
    fr: { t: "Relâchement (env. de modulation)", b: "Le temps que met l’enveloppe de modulation pour revenir à 0 une fois la touche relâchée, de 1\u00A0ms à 10\u00A0s.", reviewed: false },
    "zh-Hans": { t: "调制包络释音", b: "松开琴键后调制包络回到 0 所用的时间，范围 1 ms 到 10 s。", reviewed: false },
  },
  "env_amount": {
    en: { t: "Env Amount", b: "How far the modulation envelope moves the position, and which way: to the right it pushes towards the end of the bank, to the left towards the start. At the centre (0) the envelope does nothing; a drag snaps to it." },
    fr: { t: "Intensité de l’enveloppe", b: "Jusqu’où l’enveloppe de modulation déplace la position, et dans quel sens\u00A0: vers la droite elle pousse vers la fin de la banque, vers la gauche vers le début. Au centre (0), l’enveloppe est sans effet\u00A0; un glisser s’y cale.", reviewed: false },
    "zh-Hans": { t: "包络调制量", b: "调制包络把位置移动多远、朝哪个方向：向右推向波表库末尾，向左推向开头。居中（0）时包络不起作用；拖动时会吸附到这里。", reviewed: false },
  },
  "ampCanvas": {
    en: { t: "Amp Envelope", b: "The shape of the volume envelope of each note: attack, decay, sustain level and release. While a note sounds, a dashed line shows its current level." },
    fr: { t: "Enveloppe d’amplitude", b: "La forme de l’enveloppe de volume de chaque note\u00A0: attaque, déclin, niveau de maintien et relâchement. Pendant qu’une note sonne, un trait pointillé montre son niveau.", reviewed: false },
    "zh-Hans": { t: "振幅包络", b: "每个音符音量包络的形状：起音、衰减、保持电平和释音。音符发声时，一条虚线显示它当前的电平。", reviewed: false },
  },
  "amp_attack": {
    en: { t: "Amp Attack", b: "Time a note takes to rise to full volume, from 1 ms to 5 s. Short times give a hard, percussive start; long ones a slow swell." },
    fr: { t: "Attaque (amplitude)", b: "Le temps que met une note pour atteindre son plein volume, de 1\u00A0ms à 5\u00A0s. Court, il donne un départ franc et percussif\u00A0; long, une montée lente.", reviewed: false },
    "zh-Hans": { t: "振幅起音", b: "音符升到最大音量所用的时间，范围 1 ms 到 5 s。时间短，起音硬朗而有打击感；时间长，则缓缓涌起。", reviewed: false },
  },
  "amp_decay": {
    en: { t: "Amp Decay", b: "Time the volume takes to fall from its peak to the sustain level, from 1 ms to 5 s." },
    fr: { t: "Déclin (amplitude)", b: "Le temps que met le volume pour redescendre de son maximum au niveau de maintien, de 1\u00A0ms à 5\u00A0s.", reviewed: false },
    "zh-Hans": { t: "振幅衰减", b: "音量从峰值降到保持电平所用的时间，范围 1 ms 到 5 s。", reviewed: false },
  },
  "amp_sustain": {
    en: { t: "Amp Sustain", b: "The volume held while the key stays down, as a share of the peak. At 0 the note dies away after the decay even while you hold the key." },
    fr: { t: "Maintien (amplitude)", b: "Le volume gardé tant que la touche reste enfoncée, en proportion du maximum. À 0, la note s’éteint après le déclin même si vous tenez la touche.", reviewed: false },
    "zh-Hans": { t: "振幅保持", b: "按住琴键期间保持的音量，以峰值的比例表示。为 0 时，即使一直按住，音符也会在衰减后消失。", reviewed: false },
  },
  "amp_release": {
    en: { t: "Amp Release", b: "Time a note takes to fade out after the key is released, from 1 ms to 5 s." },
    fr: { t: "Relâchement (amplitude)", b: "Le temps que met une note pour s’éteindre une fois la touche relâchée, de 1\u00A0ms à 5\u00A0s.", reviewed: false },
    "zh-Hans": { t: "振幅释音", b: "松开琴键后音符淡出所用的时间，范围 1 ms 到 5 s。", reviewed: false },
  },
  "voice_mode": {
    en: { t: "Voice Mode", b: "Poly plays up to 16 notes at once. Mono plays one: the newest key wins, and letting go returns to a key you are still holding." },
    fr: { t: "Mode de jeu", b: "Poly joue jusqu’à 16 notes à la fois. Mono n’en joue qu’une\u00A0: la dernière touche l’emporte, et la relâcher fait revenir à une touche encore tenue.", reviewed: false },
    "zh-Hans": { t: "发声模式", b: "复音最多同时演奏 16 个音符。单音一次只奏一个：最新按下的键优先，松开后回到仍按住的键。", reviewed: false },
  },
  "output_level": {
    en: { t: "Output Level", b: "The master volume. All the way down is silence (−inf)." },
    fr: { t: "Niveau de sortie", b: "Le volume général. Tout en bas, c’est le silence (−inf).", reviewed: false },
    "zh-Hans": { t: "输出电平", b: "总音量。调到最低即为静音（−inf）。", reviewed: false },
  },
  "lessonSteppedSmooth": {
    en: { t: "Lesson · Stepped vs Smooth", b: "Loads the Sine → Saw bank with a slow saw LFO scanning it and Interpolation off: hold a note and hear the timbre jump from frame to frame. Then switch Interpolation on and hear the same scan as a smooth morph." },
    fr: { t: "Leçon · Paliers ou fondu", b: "Charge la banque Sine → Saw, balayée par un LFO lent en dent de scie, avec l’interpolation sur Non\u00A0: tenez une note et écoutez le timbre sauter de trame en trame. Passez ensuite l’interpolation sur Oui pour entendre le même balayage en fondu continu.", reviewed: false },
    "zh-Hans": { t: "课程 · 阶梯与平滑", b: "载入 Sine → Saw 波表库，由慢速锯齿 LFO 扫描，插值为“关”：按住一个音符，听音色逐帧跳变。然后把插值切到“开”，听同样的扫描变成平滑过渡。", reviewed: false },
  },
  "lessonAliasDemo": {
    en: { t: "Lesson · Alias Demo", b: "Loads the last, harshest frame of the Drive bank with Band-limiting off, and moves the keyboard up to octave 6. Play high notes and listen for tones that move the wrong way as you climb; switch Band-limiting on and they vanish." },
    fr: { t: "Leçon · Repliement", b: "Charge la dernière trame, la plus dure, de la banque Drive avec la limite de bande sur Non, et monte le clavier à l’octave 6. Jouez des notes aiguës et guettez les sons qui descendent quand vous montez\u00A0; passez la limite de bande sur Oui et ils disparaissent.", reviewed: false },
    "zh-Hans": { t: "课程 · 混叠演示", b: "载入 Drive 波表库最后也最刺耳的一帧，限带为“关”，并把键盘移到第 6 八度。弹高音，留意那些你往上弹、它却往下走的音；把限带切到“开”，它们就消失了。", reviewed: false },
  },
  "lessonDriveSweep": {
    en: { t: "Lesson · Drive Sweep", b: "Loads the Drive bank with the mod envelope pushing the position to the top: each note starts fully driven and relaxes back to a sine over about a second and a half. Hold a note and listen to the brightness fade." },
    fr: { t: "Leçon · Balayage Drive", b: "Charge la banque Drive avec l’enveloppe de modulation qui pousse la position tout en haut\u00A0: chaque note part pleinement saturée et revient à une sinusoïde en une seconde et demie environ. Tenez une note et écoutez l’éclat s’éteindre.", reviewed: false },
    "zh-Hans": { t: "课程 · 过载扫描", b: "载入 Drive 波表库，由调制包络把位置推到顶端：每个音符以满过载起音，约一秒半内回落为正弦波。按住一个音符，听亮度逐渐褪去。", reviewed: false },
  },
  "lessonVowelPad": {
    en: { t: "Lesson · Vowel Pad", b: "Loads the Formant bank with a slow triangle LFO and a soft attack and release: a pad that drifts through the vowels A, E, I, O, U. The vowels were baked in at 110 Hz, so they move with the pitch, unlike a real voice." },
    fr: { t: "Leçon · Nappe vocale", b: "Charge la banque Formant avec un LFO lent en triangle, une attaque et un relâchement doux\u00A0: une nappe qui dérive à travers les voyelles A, E, I, O, U. Les voyelles ont été figées à 110\u00A0Hz\u00A0; elles suivent donc la hauteur, contrairement à une vraie voix.", reviewed: false },
    "zh-Hans": { t: "课程 · 元音铺底", b: "载入 Formant 波表库，配合慢速三角 LFO 与柔和的起音和释音：一个在元音 A、E、I、O、U 之间漂移的铺底音色。这些元音按 110 Hz 烘焙而成，所以会随音高移动，这与真人嗓音不同。", reviewed: false },
  },
  "lessonPpg8bit": {
    en: { t: "Lesson · 8-bit PPG", b: "Loads the Sine → Square bank at 8 bits with stepped frames and a sample-and-hold LFO that jumps to a random position four times a second: the gritty sound of early digital wavetable synths." },
    fr: { t: "Leçon · PPG 8\u00A0bits", b: "Charge la banque Sine → Square en 8\u00A0bits, avec des trames par paliers et un LFO échantillonneur-bloqueur qui saute à une position aléatoire quatre fois par seconde\u00A0: le grain des premiers synthés numériques à table d’ondes.", reviewed: false },
    "zh-Hans": { t: "课程 · 8 位 PPG", b: "载入 Sine → Square 波表库，8 位、阶梯帧，再加一个每秒四次跳到随机位置的采样保持 LFO：早期数字波表合成器的粗粝声音。", reviewed: false },
  },
  "keyboard": {
    en: { t: "Keyboard", b: "Play notes without a MIDI controller: click the keys, or use the computer keys A to K. The panels follow the newest note. Z and X, or the arrow buttons, change the octave." },
    fr: { t: "Clavier", b: "Jouez sans contrôleur MIDI\u00A0: cliquez sur les touches, ou utilisez les touches A à K du clavier de l’ordinateur. Les panneaux suivent la dernière note. Z et X, ou les boutons fléchés, changent d’octave.", reviewed: false },
    "zh-Hans": { t: "键盘", b: "无需 MIDI 控制器也能演奏：点击琴键，或使用电脑键盘上的 A 到 K 键。各面板跟随最新的音符。Z 和 X 键或箭头按钮用来切换八度。", reviewed: false },
  },
  "octDown": {
    en: { t: "Octave down", b: "Moves the on-screen keyboard down one octave (Z on the computer keyboard). Notes you are holding are released first." },
    fr: { t: "Octave inférieure", b: "Descend le clavier à l’écran d’une octave (touche Z de l’ordinateur). Les notes tenues sont d’abord relâchées.", reviewed: false },
    "zh-Hans": { t: "降低八度", b: "把屏幕键盘降低一个八度（电脑键盘上的 Z 键）。正按住的音符会先被释放。", reviewed: false },
  },
  "octUp": {
    en: { t: "Octave up", b: "Moves the on-screen keyboard up one octave (X on the computer keyboard). Notes you are holding are released first." },
    fr: { t: "Octave supérieure", b: "Monte le clavier à l’écran d’une octave (touche X de l’ordinateur). Les notes tenues sont d’abord relâchées.", reviewed: false },
    "zh-Hans": { t: "升高八度", b: "把屏幕键盘升高一个八度（电脑键盘上的 X 键）。正按住的音符会先被释放。", reviewed: false },
  },
  "presetSelect": {
    en: { t: "Presets", b: "Factory presets first, then your own. Choosing one loads it at once; a brass dot shows that the sound has changed since. Presets leave Output Level as it is." },
    fr: { t: "Préréglages", b: "Les préréglages d’usine d’abord, puis les vôtres. En choisir un le charge aussitôt\u00A0; un point doré signale que le son a changé depuis. Les préréglages ne touchent pas au niveau de sortie.", reviewed: false },
    "zh-Hans": { t: "预设", b: "先列出出厂预设，再列出你自己的预设。选中即立刻载入；出现黄铜色圆点表示声音已被改动。预设不会改变输出电平。", reviewed: false },
  },
  "presetPrev": {
    en: { t: "Previous preset", b: "Loads the previous preset in the list; from the first it wraps around to the last." },
    fr: { t: "Préréglage précédent", b: "Charge le préréglage précédent de la liste\u00A0; depuis le premier, on passe au dernier.", reviewed: false },
    "zh-Hans": { t: "上一个预设", b: "载入列表中的上一个预设；从第一个再往前会回到最后一个。", reviewed: false },
  },
  "presetNext": {
    en: { t: "Next preset", b: "Loads the next preset in the list; from the last it wraps around to the first." },
    fr: { t: "Préréglage suivant", b: "Charge le préréglage suivant de la liste\u00A0; depuis le dernier, on revient au premier.", reviewed: false },
    "zh-Hans": { t: "下一个预设", b: "载入列表中的下一个预设；从最后一个再往后会回到第一个。", reviewed: false },
  },
  "presetSave": {
    en: { t: "Save preset", b: "Saves the current settings as a preset of your own, under the name you type. One of your names already in use is replaced only after you confirm; factory names are reserved." },
    fr: { t: "Enregistrer le préréglage", b: "Enregistre les réglages actuels comme préréglage personnel, sous le nom que vous tapez. Un de vos noms déjà pris n’est remplacé qu’après confirmation\u00A0; les noms d’usine sont réservés.", reviewed: false },
    "zh-Hans": { t: "保存预设", b: "把当前设置以你输入的名称保存为自己的预设。与你已有的预设同名时，确认后才会替换；出厂预设的名称不可使用。", reviewed: false },
  },
  "presetDelete": {
    en: { t: "Delete preset", b: "Deletes the current preset, after asking, if it is one of your own. Factory presets cannot be deleted, which is why the button is dimmed while one is selected." },
    fr: { t: "Supprimer le préréglage", b: "Supprime le préréglage actuel, après confirmation, s’il est l’un des vôtres. Les préréglages d’usine ne peuvent pas être supprimés\u00A0: c’est pourquoi le bouton est grisé quand l’un d’eux est choisi.", reviewed: false },
    "zh-Hans": { t: "删除预设", b: "删除当前预设（会先询问），前提是它是你自己的预设。出厂预设无法删除，所以选中出厂预设时此按钮显示为灰色。", reviewed: false },
  },
});

// Captions, accessible names and every status or readout line the page writes. Most of them sit
// in fixed-width boxes, so the French and Chinese are kept no wider than the English.
export const LABELS = deepFreeze({
  // Settings popover, hover-help switch, subtitle
  "ui.on": {
    en: { t: "On" },
    fr: { t: "Oui", reviewed: false, termNote: "Oui / Non rather than Activé / Désactivé, to fit the segment buttons." },
    "zh-Hans": { t: "开", reviewed: false },
  },
  "ui.off": {
    en: { t: "Off" },
    fr: { t: "Non", reviewed: false, termNote: "Oui / Non rather than Activé / Désactivé, to fit the segment buttons." },
    "zh-Hans": { t: "关", reviewed: false },
  },
  "label.hoverHelp": {
    en: { t: "Hover help" },
    fr: { t: "Aide au survol", reviewed: false },
    "zh-Hans": { t: "悬停帮助", reviewed: false },
  },
  "aria.langSelect": {
    en: { t: "Interface language" },
    fr: { t: "Langue de l’interface", reviewed: false },
    "zh-Hans": { t: "界面语言", reviewed: false },
  },
  "aria.helpToggle": {
    en: { t: "Toggle hover help" },
    fr: { t: "Activer ou couper l’aide au survol", reviewed: false },
    "zh-Hans": { t: "开关悬停帮助", reviewed: false },
  },
  "label.subtitle": {
    en: { t: "Wavetable · Frame Bank & Scan · A Field Guide" },
    fr: { t: "Table d’ondes · Banque de trames & balayage · Guide", reviewed: false, termNote: "Guide de terrain does not fit the title block in capitals." },
    "zh-Hans": { t: "波表合成 · 帧、波表库与扫描 · 野外图鉴", reviewed: false, termNote: "野外图鉴: a naturalist’s field guide, matching the insect plate." },
  },

  // Header: bank caption, import button, source readout
  "label.bank": {
    en: { t: "Bank" },
    fr: { t: "Banque", reviewed: false },
    "zh-Hans": { t: "波表库", reviewed: false },
  },
  "import.label": {
    en: { t: "Import audio…" },
    fr: { t: "Importer…", reviewed: false, termNote: "Short to fit the 124 px button beside its glyph." },
    "zh-Hans": { t: "导入音频…", reviewed: false },
  },
  "import.busy": {
    en: { t: "Slicing…" },
    fr: { t: "Découpage…", reviewed: false },
    "zh-Hans": { t: "切片中…", reviewed: false },
  },
  "src.builtIn": {
    en: { t: "built-in · generated from a formula" },
    fr: { t: "intégrée · générée par une formule", reviewed: false, termNote: "Feminine: agrees with la banque." },
    "zh-Hans": { t: "内置 · 由公式生成", reviewed: false },
  },
  "src.builtInMeta": {
    en: { t: "32 frames · 2048 samples each" },
    fr: { t: "32 trames · 2048 échantillons chacune", reviewed: false },
    "zh-Hans": { t: "32 帧 · 每帧 2048 个采样", reviewed: false },
  },
  "src.empty": {
    en: { t: "no audio imported yet" },
    fr: { t: "aucun audio importé pour l’instant", reviewed: false },
    "zh-Hans": { t: "尚未导入音频", reviewed: false },
  },
  "src.emptyMeta": {
    en: { t: "0 frames · the oscillator is silent" },
    fr: { t: "0 trame · l’oscillateur est muet", reviewed: false },
    "zh-Hans": { t: "0 帧 · 振荡器无声", reviewed: false },
  },
  "src.importedMeta": {
    en: { t: "{n} frames · sliced every 2048 samples" },
    fr: { t: "{n} trames · découpées tous les 2048 échantillons", reviewed: false },
    "zh-Hans": { t: "{n} 帧 · 每 2048 个采样切一帧", reviewed: false },
  },
  "src.importedMetaOne": {
    en: { t: "1 frame · sliced every 2048 samples" },
    fr: { t: "1 trame · découpée tous les 2048 échantillons", reviewed: false },
    "zh-Hans": { t: "1 帧 · 每 2048 个采样切一帧", reviewed: false },
  },
  "import.err.tooShort": {
    en: { t: "too short — needs one 2048-sample frame (≈ 46 ms)" },
    fr: { t: "trop court — il faut une trame (2048 échantillons, ≈\u00A046\u00A0ms)", reviewed: false },
    "zh-Hans": { t: "太短——至少需要一帧 2048 个采样（≈ 46 ms）", reviewed: false },
  },
  "import.err.unreadable": {
    en: { t: "could not read that file" },
    fr: { t: "impossible de lire ce fichier", reviewed: false },
    "zh-Hans": { t: "无法读取该文件", reviewed: false },
  },
  "import.err.tooLarge": {
    en: { t: "too large to drop — use the Import button" },
    fr: { t: "trop gros pour un dépôt — passez par Importer", reviewed: false },
    "zh-Hans": { t: "文件过大，无法拖放——请用“导入音频”按钮", reviewed: false },
  },
  "import.err.notRegularFile": {
    en: { t: "not a regular file — choose an audio file" },
    fr: { t: "pas un fichier ordinaire — choisissez un fichier audio", reviewed: false },
    "zh-Hans": { t: "不是普通文件——请选择一个音频文件", reviewed: false },
  },
  "import.err.folder": {
    en: { t: "drop one audio file, not a folder" },
    fr: { t: "déposez un fichier audio, pas un dossier", reviewed: false },
    "zh-Hans": { t: "请拖入一个音频文件，而不是文件夹", reviewed: false },
  },
  "import.err.type": {
    en: { t: "not an audio file (WAV, AIFF, FLAC, Ogg)" },
    fr: { t: "pas un fichier audio (WAV, AIFF, FLAC, Ogg)", reviewed: false },
    "zh-Hans": { t: "不是音频文件（WAV、AIFF、FLAC、Ogg）", reviewed: false },
  },
  "import.err.unsupported": {
    en: { t: "saved by a newer version — kept, not playable here" },
    fr: { t: "d’une version plus récente — gardée, injouable ici", reviewed: false, termNote: "Feminine: agrees with la banque importée." },
    "zh-Hans": { t: "由更新的版本保存——已保留，但这里无法播放", reviewed: false },
  },
  "import.err.generic": {
    en: { t: "import failed — the current bank is unchanged" },
    fr: { t: "échec de l’import — la banque actuelle est inchangée", reviewed: false },
    "zh-Hans": { t: "导入失败——当前波表库未改变", reviewed: false },
  },

  // Panel captions
  "label.bankStack": {
    en: { t: "Bank Stack" },
    fr: { t: "Pile de la banque", reviewed: false },
    "zh-Hans": { t: "波表库堆叠", reviewed: false },
  },
  "label.bankStackHint": {
    en: { t: "every frame, front to back — drag to scan" },
    fr: { t: "chaque trame, d’avant en arrière — glissez", reviewed: false, termNote: "Pour balayer does not fit the block’s label line; the hover help says it." },
    "zh-Hans": { t: "所有帧由前到后——拖动即可扫描", reviewed: false },
  },
  "label.legendKnob": {
    en: { t: "Position knob" },
    fr: { t: "bouton Position", reviewed: false },
    "zh-Hans": { t: "位置旋钮", reviewed: false },
  },
  "label.legendEff": {
    en: { t: "after LFO + env" },
    fr: { t: "après LFO + env.", reviewed: false },
    "zh-Hans": { t: "经 LFO 与包络后", reviewed: false },
  },
  "label.emptyBig": {
    en: { t: "Import audio to fill this bank" },
    fr: { t: "Importez un son pour remplir cette banque", reviewed: false },
    "zh-Hans": { t: "导入音频以填充这个波表库", reviewed: false },
  },
  "label.emptySmall": {
    en: { t: "any sound file → sliced into 2048-sample frames (up to 256)" },
    fr: { t: "tout fichier son → découpé en trames de 2048 échantillons (256 au plus)", reviewed: false },
    "zh-Hans": { t: "任意声音文件 → 切成每帧 2048 个采样（最多 256 帧）", reviewed: false },
  },
  "label.currentCycle": {
    en: { t: "Current Cycle" },
    fr: { t: "Cycle courant", reviewed: false },
    "zh-Hans": { t: "当前周期", reviewed: false },
  },
  "label.currentCycleHint": {
    en: { t: "the one cycle being read" },
    fr: { t: "le cycle lu en ce moment", reviewed: false },
    "zh-Hans": { t: "正在读取的那一个周期", reviewed: false },
  },
  "label.cycleFoot": {
    en: { t: "one cycle · 2048 samples" },
    fr: { t: "un cycle · 2048 échantillons", reviewed: false },
    "zh-Hans": { t: "一个周期 · 2048 个采样", reviewed: false },
  },
  "label.harmonics": {
    en: { t: "Harmonics" },
    fr: { t: "Harmoniques", reviewed: false },
    "zh-Hans": { t: "谐波", reviewed: false },
  },
  "label.harmonicsHint": {
    en: { t: "1–32 of that cycle, in dB" },
    fr: { t: "1–32 de ce cycle, en dB", reviewed: false },
    "zh-Hans": { t: "该周期的第 1–32 次，单位 dB", reviewed: false },
  },

  // Panel readouts
  "readout.frame": {
    en: { t: "frame {n}" },
    fr: { t: "trame {n}", reviewed: false },
    "zh-Hans": { t: "第 {n} 帧", reviewed: false },
  },
  "readout.frameOf": {
    en: { t: "/ {total}" },
    fr: { t: "/ {total}", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "/ {total}", reviewed: false, sameAsEn: true },
  },
  "readout.heroFrame": {
    en: { t: "frame {n} / {total}" },
    fr: { t: "trame {n} / {total}", reviewed: false },
    "zh-Hans": { t: "第 {n} 帧 / {total}", reviewed: false },
  },
  "readout.noFrames": {
    en: { t: "no frames" },
    fr: { t: "aucune trame", reviewed: false },
    "zh-Hans": { t: "无帧", reviewed: false },
  },
  "readout.importedName": {
    en: { t: "Imported · {file}" },
    fr: { t: "Importée · {file}", reviewed: false, termNote: "Feminine: agrees with la banque." },
    "zh-Hans": { t: "已导入 · {file}", reviewed: false },
  },
  "mix.none": {
    en: { t: "no frames yet" },
    fr: { t: "pas encore de trame", reviewed: false },
    "zh-Hans": { t: "尚无帧", reviewed: false },
  },
  "mix.stepped": {
    en: { t: "stepped · snaps to frame {f}" },
    fr: { t: "par paliers · se cale sur la trame {f}", reviewed: false },
    "zh-Hans": { t: "阶梯 · 锁定在第 {f} 帧", reviewed: false },
  },
  "mix.on": {
    en: { t: "on frame {f}" },
    fr: { t: "sur la trame {f}", reviewed: false },
    "zh-Hans": { t: "位于第 {f} 帧", reviewed: false },
  },
  "mix.blend": {
    en: { t: "{a}% f{i}  +  {b}% f{j}" },
    fr: { t: "{a}\u00A0% t{i}  +  {b}\u00A0% t{j}", reviewed: false, termNote: "t for trame, as f for frame in English." },
    "zh-Hans": { t: "{a}% 第 {i} 帧  +  {b}% 第 {j} 帧", reviewed: false },
  },
  "lesson.bankSineSaw": {
    en: { t: "frame k holds harmonics 1 … k at 1/n — a frozen additive build-up" },
    fr: { t: "la trame k contient les harmoniques 1 … k à 1/n — une synthèse additive figée", reviewed: false },
    "zh-Hans": { t: "第 k 帧含第 1 到 k 次谐波，幅度为 1/n——定格的加法合成", reviewed: false },
  },
  "lesson.bankSineSquare": {
    en: { t: "odd harmonics only — the newest one fades in frame by frame, up to h31" },
    fr: { t: "harmoniques impaires seules — la dernière entre en fondu, trame après trame, jusqu’à h31", reviewed: false },
    "zh-Hans": { t: "只有奇次谐波——最新的一个逐帧淡入，直到 h31", reviewed: false },
  },
  "lesson.bankPulse": {
    en: { t: "a pulse narrowing from 50% to 3% — the first gap in the spectrum climbs from h2 to h32" },
    fr: { t: "une impulsion qui passe de 50\u00A0% à 3\u00A0% — le premier creux du spectre monte de h2 à h32", reviewed: false },
    "zh-Hans": { t: "脉冲从 50% 收窄到 3%——频谱中的第一个空缺从 h2 升到 h32", reviewed: false },
  },
  "lesson.bankFormant": {
    en: { t: "vowels A → E → I → O → U, baked in at 110 Hz — they move with pitch, unlike a real voice" },
    fr: { t: "voyelles A → E → I → O → U, figées à 110\u00A0Hz — elles suivent la note, pas comme une voix", reviewed: false },
    "zh-Hans": { t: "元音 A → E → I → O → U，按 110 Hz 烘焙——会随音高移动，不像真人嗓音", reviewed: false },
  },
  "lesson.bankDrive": {
    en: { t: "a sine pushed into rising soft clipping — scanning sounds like turning up drive" },
    fr: { t: "une sinusoïde poussée dans un écrêtage doux croissant — balayer revient à monter le drive", reviewed: false },
    "zh-Hans": { t: "正弦波被推入渐强的软削波——扫描听起来就像调高过载", reviewed: false },
  },
  "lesson.bankImported": {
    en: { t: "slices aren’t matched to the pitch — each loop seam jumps, and you hear it as a buzz" },
    fr: { t: "les tranches ne suivent pas la hauteur — chaque jointure de boucle saute, d’où un bourdonnement", reviewed: false },
    "zh-Hans": { t: "切片与音高不对齐——每个循环接缝都会跳变，听起来像嗡嗡声", reviewed: false },
  },
  "cyc.silence": {
    en: { t: "silence" },
    fr: { t: "silence", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "静音", reviewed: false },
  },
  "cyc.frames": {
    en: { t: "frames {a} ↔ {b}" },
    fr: { t: "trames {a} ↔ {b}", reviewed: false },
    "zh-Hans": { t: "第 {a} ↔ {b} 帧", reviewed: false },
  },
  "cyc.frame": {
    en: { t: "frame {a}" },
    fr: { t: "trame {a}", reviewed: false },
    "zh-Hans": { t: "第 {a} 帧", reviewed: false },
  },
  "cyc.full": {
    en: { t: "full resolution" },
    fr: { t: "pleine résolution", reviewed: false },
    "zh-Hans": { t: "全分辨率", reviewed: false },
  },
  "cyc.bits": {
    en: { t: "{b} bit · {lv} levels" },
    fr: { t: "{b}\u00A0bits · {lv} niveaux", reviewed: false },
    "zh-Hans": { t: "{b} 位 · {lv} 级", reviewed: false },
  },
  "cyc.seam": {
    en: { t: "loop seam jumps {j} → buzz" },
    fr: { t: "la jointure saute de {j} → bourdonnement", reviewed: false },
    "zh-Hans": { t: "循环接缝跳变 {j} → 嗡嗡声", reviewed: false },
  },
  "harm.noNote": {
    en: { t: "no note held" },
    fr: { t: "aucune note tenue", reviewed: false },
    "zh-Hans": { t: "未按下音符", reviewed: false },
  },
  "harm.noNoteSub": {
    en: { t: "raw frame · play a key to see the mip copy" },
    fr: { t: "trame brute · jouez une note pour voir la copie d’octave", reviewed: false, termNote: "Copie d’octave here and in harm.keeps: one band-limited copy per octave." },
    "zh-Hans": { t: "原始帧 · 弹一个键即可看到限带副本", reviewed: false, termNote: "限带副本 (band-limited copy) for both mip copy and octave copy." },
  },
  "harm.keeps": {
    en: { t: "octave copy keeps h1–{k}" },
    fr: { t: "la copie d’octave garde h1–{k}", reviewed: false },
    "zh-Hans": { t: "限带副本保留 h1–{k}", reviewed: false },
  },
  "harm.keepsAll": {
    en: { t: "octave copy keeps h1–{k} (all shown)" },
    fr: { t: "la copie d’octave garde h1–{k} (toutes visibles)", reviewed: false },
    "zh-Hans": { t: "限带副本保留 h1–{k}（全部显示）", reviewed: false },
  },
  "harm.folds": {
    en: { t: "above h{k} folds back — aliasing" },
    fr: { t: "au-delà de h{k}, repliement — aliasing", reviewed: false, termNote: "Repliement is the French term; aliasing is kept because learners meet it in manuals." },
    "zh-Hans": { t: "h{k} 以上折回——混叠", reviewed: false },
  },
  "harm.raw": {
    en: { t: "raw frame · Nyquist at h{k}" },
    fr: { t: "trame brute · Nyquist à h{k}", reviewed: false },
    "zh-Hans": { t: "原始帧 · 奈奎斯特频率位于 h{k}", reviewed: false },
  },

  // Oscillator group
  "label.oscillator": {
    en: { t: "Oscillator" },
    fr: { t: "Oscillateur", reviewed: false },
    "zh-Hans": { t: "振荡器", reviewed: false },
  },
  "label.position": {
    en: { t: "Position" },
    fr: { t: "Position", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "位置", reviewed: false },
  },
  "label.interp": {
    en: { t: "Interpolation" },
    fr: { t: "Interpolation", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "插值", reviewed: false },
  },
  "label.bandlimit": {
    en: { t: "Band-limiting" },
    fr: { t: "Limite de bande", reviewed: false },
    "zh-Hans": { t: "限带", reviewed: false },
  },
  "label.bitDepth": {
    en: { t: "Bit Depth" },
    fr: { t: "Résolution", reviewed: false },
    "zh-Hans": { t: "位深", reviewed: false },
  },

  // Movement group
  "label.movement": {
    en: { t: "Movement" },
    fr: { t: "Mouvement", reviewed: false },
    "zh-Hans": { t: "调制", reviewed: false, termNote: "调制 (modulation): what this group does to the position; 运动 would read as sport." },
  },
  "label.route": {
    en: { t: "→ position" },
    fr: { t: "→ position", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "→ 位置", reviewed: false },
  },
  "label.lfo": {
    en: { t: "LFO" },
    fr: { t: "LFO", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "LFO", reviewed: false, sameAsEn: true },
  },
  "label.free": {
    en: { t: "Free" },
    fr: { t: "Libre", reviewed: false },
    "zh-Hans": { t: "自由", reviewed: false },
  },
  "label.tempo": {
    en: { t: "Tempo" },
    fr: { t: "Tempo", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "同步", reviewed: false, termNote: "Locked to the host tempo; 同步 (sync) is the usual word for this switch." },
  },
  "aria.shapeSine": {
    en: { t: "Sine" },
    fr: { t: "Sinus", reviewed: false },
    "zh-Hans": { t: "正弦波", reviewed: false },
  },
  "aria.shapeTriangle": {
    en: { t: "Triangle" },
    fr: { t: "Triangle", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "三角波", reviewed: false },
  },
  "aria.shapeSaw": {
    en: { t: "Saw" },
    fr: { t: "Dent de scie", reviewed: false },
    "zh-Hans": { t: "锯齿波", reviewed: false },
  },
  "aria.shapeSquare": {
    en: { t: "Square" },
    fr: { t: "Carré", reviewed: false },
    "zh-Hans": { t: "方波", reviewed: false },
  },
  "aria.shapeSH": {
    en: { t: "Sample and hold" },
    fr: { t: "Échantillonneur-bloqueur", reviewed: false },
    "zh-Hans": { t: "采样保持", reviewed: false },
  },
  "label.rate": {
    en: { t: "Rate" },
    fr: { t: "Vitesse", reviewed: false },
    "zh-Hans": { t: "速率", reviewed: false },
  },
  "label.division": {
    en: { t: "Division" },
    fr: { t: "Division", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "时值", reviewed: false },
  },
  "label.depth": {
    en: { t: "Depth" },
    fr: { t: "Profondeur", reviewed: false },
    "zh-Hans": { t: "深度", reviewed: false },
  },
  "label.modEnv": {
    en: { t: "Mod Envelope" },
    fr: { t: "Enveloppe de modulation", reviewed: false },
    "zh-Hans": { t: "调制包络", reviewed: false },
  },
  "label.amount": {
    en: { t: "Amount" },
    fr: { t: "Intensité", reviewed: false },
    "zh-Hans": { t: "调制量", reviewed: false },
  },
  "label.attack": {
    en: { t: "Attack" },
    fr: { t: "Attaque", reviewed: false },
    "zh-Hans": { t: "起音", reviewed: false },
  },
  "label.decay": {
    en: { t: "Decay" },
    fr: { t: "Déclin", reviewed: false },
    "zh-Hans": { t: "衰减", reviewed: false },
  },
  "label.sustain": {
    en: { t: "Sustain" },
    fr: { t: "Maintien", reviewed: false },
    "zh-Hans": { t: "保持", reviewed: false },
  },
  "label.release": {
    en: { t: "Release" },
    fr: { t: "Relâch.", reviewed: false, termNote: "Relâchement, abbreviated to fit the small knob’s cell." },
    "zh-Hans": { t: "释音", reviewed: false },
  },

  // Amp and output group
  "label.ampOutput": {
    en: { t: "Amp + Output" },
    fr: { t: "Amplitude + sortie", reviewed: false },
    "zh-Hans": { t: "振幅 + 输出", reviewed: false },
  },
  "label.ampEnv": {
    en: { t: "Amp Envelope" },
    fr: { t: "Enveloppe d’amplitude", reviewed: false },
    "zh-Hans": { t: "振幅包络", reviewed: false },
  },
  "label.voices": {
    en: { t: "Voices" },
    fr: { t: "Voix", reviewed: false },
    "zh-Hans": { t: "发声模式", reviewed: false },
  },
  "label.poly": {
    en: { t: "Poly" },
    fr: { t: "Poly", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "复音", reviewed: false },
  },
  "label.mono": {
    en: { t: "Mono" },
    fr: { t: "Mono", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "单音", reviewed: false, termNote: "Monophonic playing, not a mono audio channel (单声道)." },
  },
  "label.output": {
    en: { t: "Output" },
    fr: { t: "Sortie", reviewed: false },
    "zh-Hans": { t: "输出", reviewed: false },
  },

  // Lessons: the button captions double as the factory presets' names in the preset list
  "label.lessons": {
    en: { t: "Lesson Presets" },
    fr: { t: "Leçons", reviewed: false },
    "zh-Hans": { t: "课程预设", reviewed: false },
  },
  "label.lessonSteppedSmooth": {
    en: { t: "Stepped vs Smooth" },
    fr: { t: "Paliers ou fondu", reviewed: false },
    "zh-Hans": { t: "阶梯与平滑", reviewed: false },
  },
  "label.lessonAliasDemo": {
    en: { t: "Alias Demo" },
    fr: { t: "Repliement", reviewed: false, termNote: "Repliement: the French term for aliasing; Démo does not fit the lesson row." },
    "zh-Hans": { t: "混叠演示", reviewed: false },
  },
  "label.lessonDriveSweep": {
    en: { t: "Drive Sweep" },
    fr: { t: "Balayage Drive", reviewed: false, termNote: "Drive is the name of the bank, which stays in English." },
    "zh-Hans": { t: "过载扫描", reviewed: false },
  },
  "label.lessonVowelPad": {
    en: { t: "Vowel Pad" },
    fr: { t: "Nappe vocale", reviewed: false },
    "zh-Hans": { t: "元音铺底", reviewed: false, termNote: "铺底 (pad): a sustained background sound." },
  },
  "label.lessonPpg8bit": {
    en: { t: "8-bit PPG" },
    fr: { t: "PPG 8\u00A0bits", reviewed: false },
    "zh-Hans": { t: "8 位 PPG", reviewed: false },
  },
  "tour.hint": {
    en: { t: "Hover any control for an explanation · pick a lesson to hear one idea." },
    fr: { t: "Survolez une commande pour l’expliquer · choisissez une leçon pour entendre une idée.", reviewed: false },
    "zh-Hans": { t: "将指针停在任一控件上即可看到说明 · 选一节课，听一个概念。", reviewed: false },
  },
  "tour.caption.steppedSmooth": {
    en: { t: "Interpolation Off: the scan jumps frame by frame. Switch it On to hear the morph." },
    fr: { t: "Interpolation sur Non\u00A0: le balayage saute de trame en trame. Mettez Oui pour entendre le fondu.", reviewed: false },
    "zh-Hans": { t: "插值为“关”：扫描逐帧跳变。切到“开”，就能听到平滑过渡。", reviewed: false },
  },
  "tour.caption.aliasDemo": {
    en: { t: "Band-limiting Off: play these high keys, hear the wrong-way tones, then switch it On." },
    fr: { t: "Limite de bande sur Non\u00A0: jouez ces notes aiguës, écoutez les sons à l’envers, puis mettez Oui.", reviewed: false },
    "zh-Hans": { t: "限带为“关”：弹这些高音键，听反向移动的音，然后切到“开”。", reviewed: false },
  },
  "tour.caption.driveSweep": {
    en: { t: "Each note strikes driven and relaxes back to a sine as the envelope decays." },
    fr: { t: "Chaque note attaque saturée puis revient à une sinusoïde pendant le déclin de l’enveloppe.", reviewed: false },
    "zh-Hans": { t: "每个音符以过载起音，随包络衰减逐渐回到正弦波。", reviewed: false },
  },
  "tour.caption.vowelPad": {
    en: { t: "A slow LFO drifts A → E → I → O → U. Play an octave up: the vowels move too." },
    fr: { t: "Un LFO lent dérive de A → E → I → O → U. Jouez une octave plus haut\u00A0: les voyelles montent aussi.", reviewed: false },
    "zh-Hans": { t: "慢速 LFO 在 A → E → I → O → U 之间漂移。高八度弹奏：元音也随之移动。", reviewed: false },
  },
  "tour.caption.ppg8bit": {
    en: { t: "8 bits, stepped frames and a random LFO — early digital wavetable grit." },
    fr: { t: "8\u00A0bits, trames par paliers et LFO aléatoire — le grain des premières tables d’ondes numériques.", reviewed: false },
    "zh-Hans": { t: "8 位、阶梯帧加随机 LFO——早期数字波表的粗粝质感。", reviewed: false },
  },

  // Keyboard
  "label.play": {
    en: { t: "Play" },
    fr: { t: "Jouer", reviewed: false },
    "zh-Hans": { t: "演奏", reviewed: false },
  },
  "label.kbdHint": {
    en: { t: "keys A\u200AS\u200AD\u200AF\u200AG\u200AH\u200AJ\u200AK · W\u200AE\u200AT\u200AY\u200AU" },
    fr: { t: "touches A\u200AS\u200AD\u200AF\u200AG\u200AH\u200AJ\u200AK · W\u200AE\u200AT\u200AY\u200AU", reviewed: false },
    "zh-Hans": { t: "按键 A\u200AS\u200AD\u200AF\u200AG\u200AH\u200AJ\u200AK · W\u200AE\u200AT\u200AY\u200AU", reviewed: false },
  },
  "aria.octDown": {
    en: { t: "Octave down" },
    fr: { t: "Octave inférieure", reviewed: false },
    "zh-Hans": { t: "降低八度", reviewed: false },
  },
  "aria.octUp": {
    en: { t: "Octave up" },
    fr: { t: "Octave supérieure", reviewed: false },
    "zh-Hans": { t: "升高八度", reviewed: false },
  },

  // Preset bar
  "label.presets": {
    en: { t: "Presets" },
    fr: { t: "Préréglages", reviewed: false },
    "zh-Hans": { t: "预设", reviewed: false },
  },
  "preset.save": {
    en: { t: "Save" },
    fr: { t: "Enregistrer", reviewed: false },
    "zh-Hans": { t: "保存", reviewed: false },
  },
  "preset.delete": {
    en: { t: "Delete" },
    fr: { t: "Supprimer", reviewed: false },
    "zh-Hans": { t: "删除", reviewed: false },
  },
  "preset.cancel": {
    en: { t: "Cancel" },
    fr: { t: "Annuler", reviewed: false },
    "zh-Hans": { t: "取消", reviewed: false },
  },
  "preset.saveTitle": {
    en: { t: "Save preset" },
    fr: { t: "Enregistrer le préréglage", reviewed: false },
    "zh-Hans": { t: "保存预设", reviewed: false },
  },
  "preset.namePlaceholder": {
    en: { t: "Preset name" },
    fr: { t: "Nom du préréglage", reviewed: false },
    "zh-Hans": { t: "预设名称", reviewed: false },
  },
  "preset.errFactoryName": {
    en: { t: "A factory preset has that name — choose another." },
    fr: { t: "Un préréglage d’usine porte ce nom — choisissez-en un autre.", reviewed: false },
    "zh-Hans": { t: "已有同名的出厂预设——请换一个名称。", reviewed: false },
  },
  "preset.errEmpty": {
    en: { t: "Type a name first." },
    fr: { t: "Saisissez d’abord un nom.", reviewed: false },
    "zh-Hans": { t: "请先输入名称。", reviewed: false },
  },
  "preset.errSave": {
    en: { t: "Could not save the preset." },
    fr: { t: "Impossible d’enregistrer le préréglage.", reviewed: false },
    "zh-Hans": { t: "无法保存预设。", reviewed: false },
  },
  "preset.confirmReplace": {
    en: { t: "Replace “{name}”?" },
    fr: { t: "Remplacer «\u00A0{name}\u00A0»\u00A0?", reviewed: false },
    "zh-Hans": { t: "替换“{name}”？", reviewed: false },
  },
  "preset.confirmDelete": {
    en: { t: "Delete preset \"{name}\"?" },
    fr: { t: "Supprimer le préréglage «\u00A0{name}\u00A0»\u00A0?", reviewed: false },
    "zh-Hans": { t: "删除预设“{name}”？", reviewed: false },
  },
  "aria.presetPrev": {
    en: { t: "Previous preset" },
    fr: { t: "Préréglage précédent", reviewed: false },
    "zh-Hans": { t: "上一个预设", reviewed: false },
  },
  "aria.presetNext": {
    en: { t: "Next preset" },
    fr: { t: "Préréglage suivant", reviewed: false },
    "zh-Hans": { t: "下一个预设", reviewed: false },
  },
  "preset.init": {
    en: { t: "Init · Additive Build" },
    fr: { t: "Init · Construction additive", reviewed: false },
    "zh-Hans": { t: "初始 · 加法构建", reviewed: false },
  },
  "preset.steppedScan": {
    en: { t: "Stepped Scan" },
    fr: { t: "Balayage par paliers", reviewed: false },
    "zh-Hans": { t: "阶梯扫描", reviewed: false },
  },
  "preset.smoothScan": {
    en: { t: "Smooth Scan" },
    fr: { t: "Balayage continu", reviewed: false },
    "zh-Hans": { t: "平滑扫描", reviewed: false },
  },
  "preset.pulseNarrowing": {
    en: { t: "Pulse Narrowing" },
    fr: { t: "Impulsion qui s’affine", reviewed: false },
    "zh-Hans": { t: "脉冲收窄", reviewed: false },
  },
  "preset.ppg4bit": {
    en: { t: "4-bit PPG" },
    fr: { t: "PPG 4\u00A0bits", reviewed: false },
    "zh-Hans": { t: "4 位 PPG", reviewed: false },
  },
});

// Which element carries which tooltip: [CSS selector, I18N key].
export const TIP_BINDINGS = deepFreeze([
  ["#gear-btn", "settings"],
  ["#lang-select", "lang-select"],
  ["#tips-toggle", "tips-toggle"],
  ["#combo-bank", "bank"],
  ["#importBtn", "importBtn"],
  ["#sourceReadout", "sourceReadout"],
  ["#bankWrap", "bankWrap"],
  ["#cycleWrap", "cycleWrap"],
  ["#harmWrap", "harmWrap"],
  ["#knob-position", "position"],
  ["#seg-interp", "interp"],
  ["#seg-bandlimit", "bandlimit"],
  ["#knob-bit_depth", "bit_depth"],
  ["#seg-lfo_sync", "lfo_sync"],
  ["#seg-lfo_shape", "lfo_shape"],
  ["#knob-lfo_rate", "lfo_rate"],
  ["#knob-lfo_div", "lfo_div"],
  ["#knob-lfo_depth", "lfo_depth"],
  ["#menvWrap", "menvCanvas"],
  ["#knob-env_amount", "env_amount"],
  ["#knob-menv_attack", "menv_attack"],
  ["#knob-menv_decay", "menv_decay"],
  ["#knob-menv_sustain", "menv_sustain"],
  ["#knob-menv_release", "menv_release"],
  ["#ampWrap", "ampCanvas"],
  ["#knob-amp_attack", "amp_attack"],
  ["#knob-amp_decay", "amp_decay"],
  ["#knob-amp_sustain", "amp_sustain"],
  ["#knob-amp_release", "amp_release"],
  ["#seg-voice_mode", "voice_mode"],
  ["#knob-output_level", "output_level"],
  ["#lesson-steppedSmooth", "lessonSteppedSmooth"],
  ["#lesson-aliasDemo", "lessonAliasDemo"],
  ["#lesson-driveSweep", "lessonDriveSweep"],
  ["#lesson-vowelPad", "lessonVowelPad"],
  ["#lesson-ppg8bit", "lessonPpg8bit"],
  ["#keyboard", "keyboard"],
  ["#octDown", "octDown"],
  ["#octUp", "octUp"],
  ["#preset-select", "presetSelect"],
  ["#preset-prev", "presetPrev"],
  ["#preset-next", "presetNext"],
  ["#preset-save", "presetSave"],
  ["#preset-delete", "presetDelete"],
]);

// Texts that stay as they are in every language: [text, reason, selector]. The page does not
// read this list; it records the decisions.
export const I18N_EXEMPT = deepFreeze([
  ["Quill", "first half of the product name in the page header"],
  ["scan", "second half of the product name, in the accent style", ".title-accent"],
  ["−inf", "output-level readout at the bottom of its range, a value like any other readout", "#val-output_level"],
  ["Full", "bit-depth readout of the first choice, the parameter's own text as the host shows it", "#val-bit_depth"],
]);

// The tooltip title and body of `key` in `lang` (English when the entry lacks that language),
// with the tokens that `vars` names filled in. Token values are written as they are given: a
// preset or file name that happens to spell a text key must show as itself, never as that key's
// text. A token that `vars` does not name stays visible as {name}, so a missing value shows.
export function tr(key, lang, vars) {
  if (!hasOwn(I18N, key)) {
    console.warn("i18n: missing key " + key);
    return { t: String(key), b: "" };
  }
  const entry = I18N[key];
  const texts = hasOwn(entry, lang) ? entry[lang] : entry.en;
  if (vars === null || typeof vars !== "object") return { t: texts.t, b: texts.b };
  const fill = (text) =>
    text.replace(/\{(\w+)\}/g, (token, name) =>
      hasOwn(vars, name) && vars[name] != null ? String(vars[name]) : token);
  return { t: fill(texts.t), b: fill(texts.b) };
}

// Own members only: a key such as "constructor" or "__proto__" is not a text of the table.
function hasOwn(object, name) {
  return Object.prototype.hasOwnProperty.call(object, name);
}

// The tables are shared by every part of the page; freezing them whole keeps one caller from
// changing what another one paints.
function deepFreeze(value) {
  if (value !== null && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const member of Object.values(value)) deepFreeze(member);
  }
  return value;
}
