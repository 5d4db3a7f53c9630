// Opens flame graphs in the system's headless Chromium and uses them as a
// reader does: a click zooms, Reset zoom and Escape undo it, a search gives
// the share of samples that the folded stacks give, hovering fills the
// details line, and no function name ever runs as script.
//
//   node flamme_navigateur.mjs DOSSIER_IMAGES SVG[=FOLDED[=MCOUNT]]...
//
// FOLDED: the stacks the picture was drawn from, to check the search's share
// against.  MCOUNT: a file holding the share (percent) of samples that the
// profile script measured for the mcount frames right above
// nb_facons_rendre, checked against the picture within 5 points.
// A screenshot of each picture, zoomed, lands in DOSSIER_IMAGES.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const MOTIFS = ['mcount', 'nb_facons_rendre', 'longueur', 'rechercher_par_id', 'ajouter_au_rapport'];
// Frames too narrow for their name on the whole graph, that one click must
// make readable.
const A_LIRE = ['rechercher_par_id', 'ajouter_au_rapport', 'longueur'];

const [dossierImages, ...elements] = process.argv.slice(2);
if (!dossierImages || elements.length === 0) {
  console.error('usage: node flamme_navigateur.mjs DOSSIER_IMAGES SVG[=FOLDED[=MCOUNT]]...');
  process.exit(2);
}
fs.mkdirSync(dossierImages, {recursive: true});

let echecs = 0;
let reussites = 0;
function verifier(condition, message) {
  if (condition) {
    reussites++;
  } else {
    echecs++;
    console.error('FAILED: ' + message);
  }
}

// The share of samples whose stack has a frame matching `motif`, each
// sample once, as the folded file gives it.
function partDansPiles(texte, motif) {
  const re = new RegExp(motif);
  let total = 0;
  let trouves = 0;
  for (const ligne of texte.split('\n')) {
    const m = /^(.*) ([0-9]+)$/.exec(ligne.replace(/\r$/, ''));
    if (!m || +m[2] <= 0) continue;
    total += +m[2];
    if (m[1].split(';').slice(1).some((f) => re.test(f))) trouves += +m[2];
  }
  return total > 0 ? (100 * trouves) / total : 0;
}

// The frames as the page shows them.
function cadres(page) {
  return page.$$eval('g.f', (gs) =>
    gs.map((g, i) => {
      const r = g.querySelector('rect');
      const t = g.querySelector('text');
      const titre = g.querySelector('title').textContent;
      return {
        i,
        titre,
        nom: titre.slice(0, titre.lastIndexOf(' (')),
        n: +g.getAttribute('data-n'),
        d: +g.getAttribute('data-d'),
        x: +r.getAttribute('x'),
        largeur: +r.getAttribute('width'),
        visible: g.getAttribute('display') !== 'none',
        ancetre: g.classList.contains('ancetre'),
        trouve: g.classList.contains('trouve'),
        texte: t ? t.textContent : '',
      };
    }),
  );
}

// Each frame's caller, from the callers-first order and the depths.
function appelants(liste) {
  const pile = [];
  return liste.map((c) => {
    while (pile.length && pile[pile.length - 1].d >= c.d) pile.pop();
    const appelant = pile.length ? pile[pile.length - 1] : null;
    pile.push(c);
    return appelant;
  });
}

// The middle of frame i, scrolled into the window: a tall graph does not
// fit in it.
async function milieu(page, i) {
  const rect = await (await page.$$('g.f'))[i].$('rect');
  await rect.evaluate((r) => r.scrollIntoView({block: 'center', inline: 'center'}));
  const boite = await rect.boundingBox();
  return [boite.x + boite.width / 2, boite.y + boite.height / 2];
}

async function cliquer(page, i) {
  await page.mouse.click(...(await milieu(page, i)));
}

async function chercher(page, motif, comment) {
  page.once('dialog', (d) => d.accept(motif));
  if (comment === 'ctrl-f') {
    await page.keyboard.down('Control');
    await page.keyboard.press('f');
    await page.keyboard.up('Control');
  } else if (comment === 'slash') {
    await page.keyboard.press('/');
  } else {
    await page.click('#chercher');
  }
  await page.waitForFunction(() => document.getElementById('trouve').textContent !== '', {
    timeout: 5000,
  });
  const texte = await page.$eval('#trouve', (t) => t.textContent);
  const m = /^Matched: ([0-9.]+)%$/.exec(texte);
  return m ? +m[1] : NaN;
}

async function examiner(navigateur, element) {
  const [svg, folded, mcount] = element.split('=');
  const nom = path.basename(svg, '.svg');
  const page = await navigateur.newPage();
  await page.setViewport({width: 1220, height: 900});
  const erreurs = [];
  page.on('pageerror', (e) => erreurs.push(String(e)));
  page.on('dialog', (d) => {
    // Any dialog but our search prompt means a name ran as script.
    if (d.type() !== 'prompt') {
      erreurs.push('a name ran as script: ' + d.message());
      d.dismiss();
    }
  });
  await page.goto(pathToFileURL(path.resolve(svg)).href, {waitUntil: 'load'});
  const largeurUtile = +(await page.$eval('svg', (s) => s.getAttribute('data-largeur')));
  const marge = +(await page.$eval('svg', (s) => s.getAttribute('data-marge')));
  verifier(largeurUtile > 0, `${nom}: the picture says its width`);
  verifier(
    await page.$eval('#chercher', (c) => c.getAttribute('display') !== 'none'),
    `${nom}: the script shows the Search control`,
  );
  const avant = await cadres(page);

  // Each frame of 3% of the samples or more reads its name, or a mark that
  // the key under the graph gives with its name.
  const cle = await page.$$eval('text.cle', (ts) => ts.map((t) => t.textContent).join(''));
  const sansNom = avant.filter((c) => {
    if (100 * c.n < 3 * avant[0].n || c.texte === c.nom) return false;
    const m = /#[0-9]+$/.exec(c.texte);
    return !m || !cle.includes(` ${m[0]} ${c.nom} (`);
  });
  verifier(
    sansNom.length === 0,
    `${nom}: every frame of 3% or more can be named (${sansNom.map((c) => `${c.nom} reads "${c.texte}"`).join(', ')})`,
  );

  // Hovering a frame shows its title in the details line.
  const survole = avant.reduce((a, c) => (c.d > 0 && c.largeur > a.largeur ? c : a), avant[0]);
  await page.mouse.move(...(await milieu(page, survole.i)));
  verifier(
    (await page.$eval('#details', (d) => d.textContent)) === survole.titre,
    `${nom}: hovering ${survole.nom} shows its title in the details line`,
  );

  // A click on the widest nb_facons_rendre, or else on the widest frame
  // above the root's callees, zooms on it.
  const candidats = avant.filter((c) => c.nom === 'nb_facons_rendre');
  const pool = candidats.length ? candidats : avant.filter((c) => c.d >= 2);
  if (pool.length) {
    const cible = pool.reduce((a, c) => (c.largeur > a.largeur ? c : a));
    const dessous = appelants(avant);
    await cliquer(page, cible.i);
    const apres = await cadres(page);
    const z = apres[cible.i];
    verifier(
      Math.abs(z.largeur - largeurUtile) < 0.05 && Math.abs(z.x - marge) < 0.05,
      `${nom}: ${cible.nom} spans the full width after a click (x ${z.x}, width ${z.largeur} of ${largeurUtile})`,
    );
    if (z.largeur > 60) {
      verifier(z.texte === cible.nom || /(\.\.|#[0-9]+)$/.test(z.texte), `${nom}: the zoomed frame is labelled (${z.texte})`);
    }
    let ancetresBons = true;
    for (let a = dessous[cible.i]; a; a = dessous[a.i]) {
      const c = apres[a.i];
      ancetresBons &&= c.visible && c.ancetre && Math.abs(c.largeur - largeurUtile) < 0.05;
    }
    verifier(ancetresBons, `${nom}: the ancestors of ${cible.nom} stay visible, marked and full width`);
    const autres = apres.filter((c, i) => i !== cible.i && !c.ancetre && c.d <= cible.d);
    verifier(autres.every((c) => !c.visible), `${nom}: frames beside the zoomed one are hidden`);
    const echelle = largeurUtile / cible.largeur;
    const fils = apres.filter((c, i) => dessous[i] && dessous[i].i === cible.i);
    verifier(
      fils.every((c) => c.visible && Math.abs(c.largeur - avant[c.i].largeur * echelle) < 0.05),
      `${nom}: the callees of ${cible.nom} are laid out again in proportion`,
    );
    verifier(
      (await page.$eval('#reset', (r) => r.getAttribute('display'))) !== 'none',
      `${nom}: Reset zoom is shown while zoomed`,
    );
    await (await page.$('svg')).screenshot({path: path.join(dossierImages, nom + '-zoom.png')});

    await page.keyboard.press('Escape');
    let revenu = await cadres(page);
    verifier(
      revenu.every((c, i) => c.visible && !c.ancetre && Math.abs(c.largeur - avant[i].largeur) < 0.011),
      `${nom}: Escape returns to the whole graph`,
    );
    const autrement = revenu.filter((c, i) => c.texte !== avant[i].texte);
    verifier(
      autrement.length === 0,
      `${nom}: the script labels the whole graph as the converter did (${autrement
        .slice(0, 3)
        .map((c) => `${c.nom}: "${c.texte}" for "${avant[c.i].texte}"`)
        .join(', ')})`,
    );
    await cliquer(page, cible.i);
    await page.click('#reset');
    revenu = await cadres(page);
    verifier(
      revenu.every((c, i) => c.visible && Math.abs(c.x - avant[i].x) < 0.011),
      `${nom}: Reset zoom returns to the whole graph`,
    );
  }

  for (const nomCadre of A_LIRE) {
    const ceux = avant.filter((c) => c.nom === nomCadre);
    if (ceux.length === 0) continue;
    const cible = ceux.reduce((a, c) => (c.largeur > a.largeur ? c : a));
    await cliquer(page, cible.i);
    const lu = (await cadres(page))[cible.i].texte;
    verifier(lu === nomCadre, `${nom}: ${nomCadre} reads "${lu}" after one click`);
    await page.keyboard.press('Escape');
  }

  // Search, by each of its three ways, against the folded stacks.
  if (folded) {
    const texte = fs.readFileSync(folded, 'utf8');
    const manieres = ['ctrl-f', 'slash', 'control'];
    for (const [k, motif] of MOTIFS.entries()) {
      const attendu = partDansPiles(texte, motif);
      if (attendu === 0) continue;
      const lu = await chercher(page, motif, manieres[k % manieres.length]);
      verifier(
        Math.abs(lu - attendu) <= 0.5,
        `${nom}: searching ${motif} reports ${lu}%, the folded stacks give ${attendu.toFixed(2)}%`,
      );
      const trouves = (await cadres(page)).filter((c) => c.trouve);
      verifier(
        trouves.length > 0 && trouves.every((c) => new RegExp(motif).test(c.nom)),
        `${nom}: the frames matching ${motif} are highlighted, and only they`,
      );
      if (motif === 'mcount') {
        const noms = new Set(trouves.map((c) => c.nom));
        verifier(
          noms.has('_mcount') === texte.includes(';_mcount') &&
            noms.has('__mcount_internal') === texte.includes(';__mcount_internal'),
          `${nom}: both mcount names are found by mcount (${[...noms].join(', ')})`,
        );
      }
    }
  }

  // The mcount frames right above the merged recursion, against the figure
  // the profile script printed.
  if (mcount) {
    const annonce = parseFloat(fs.readFileSync(mcount, 'utf8'));
    const liste = await cadres(page);
    const dessous = appelants(liste);
    const total = liste[0].n;
    const n = liste
      .filter((c, i) => /mcount/.test(c.nom) && dessous[i] && dessous[i].nom === 'nb_facons_rendre')
      .reduce((s, c) => s + c.n, 0);
    const part = (100 * n) / total;
    verifier(
      Math.abs(part - annonce) <= 5,
      `${nom}: mcount above nb_facons_rendre holds ${part.toFixed(1)}% on the picture, ${annonce}% announced`,
    );
  }

  verifier(
    (await page.evaluate(() => window.pris)) === undefined,
    `${nom}: no name ran as script`,
  );
  verifier(
    await page.evaluate(
      () =>
        document.querySelectorAll('script').length === 1 &&
        document.querySelector('img, foreignObject, [onerror], [onload]') === null,
    ),
    `${nom}: the picture holds its own script and no other markup that runs`,
  );
  verifier(erreurs.length === 0, `${nom}: no script error (${erreurs.join('; ')})`);
  await page.close();
}

const profil = fs.mkdtempSync(path.join(os.tmpdir(), 'banque-chromium-'));
const navigateur = await puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  userDataDir: profil,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});
try {
  for (const element of elements) {
    try {
      await examiner(navigateur, element);
    } catch (e) {
      verifier(false, `${element}: ${e.message.split('\n')[0]}`);
    }
  }
} finally {
  await navigateur.close();
  fs.rmSync(profil, {recursive: true, force: true});
}
console.log(`${reussites} passed, ${echecs} failed`);
process.exit(echecs === 0 ? 0 : 1);
